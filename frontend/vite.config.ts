import { defineConfig } from "vite";
import preact from "@preact/preset-vite";
import tailwindcss from "@tailwindcss/vite";
import { fileURLToPath } from "node:url";
import { read_page_settings } from "./build-settings.ts";

const settings = read_page_settings();
const here = (path: string) => fileURLToPath(new URL(path, import.meta.url));

// Only test builds set this: it points the identity client at a local Auth emulator.
const auth_emulator = process.env.QUENDRAVA_AUTH_EMULATOR ?? "";

export default defineConfig({
  root: here("."),
  base: "/",
  plugins: [preact(), tailwindcss()],
  define: {
    __API_BASE_URL__: JSON.stringify(settings.API_BASE_URL),
    __FIREBASE_CONFIG__: JSON.stringify({
      apiKey: settings.FIREBASE_API_KEY,
      authDomain: settings.FIREBASE_AUTH_DOMAIN,
      projectId: settings.FIREBASE_PROJECT_ID,
      storageBucket: settings.FIREBASE_STORAGE_BUCKET,
      messagingSenderId: settings.FIREBASE_MESSAGING_SENDER_ID,
      appId: settings.FIREBASE_APP_ID,
    }),
    __AUTH_EMULATOR__: JSON.stringify(auth_emulator),
  },
  build: {
    outDir: here("dist"),
    emptyOutDir: true,
    target: "es2022",
    assetsInlineLimit: 0,
    rollupOptions: {
      input: {
        main: here("index.html"),
        overlay: here("overlay.html"),
      },
    },
  },
});
