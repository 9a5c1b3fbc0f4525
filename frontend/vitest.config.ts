import { defineConfig, mergeConfig } from "vitest/config";
import vite_config from "./vite.config.ts";

export default mergeConfig(
  vite_config,
  defineConfig({
    test: {
      projects: [
        {
          extends: true,
          test: {
            name: "unit",
            environment: "happy-dom",
            include: ["tests/unit/**/*.test.{ts,tsx}"],
            restoreMocks: true,
          },
        },
        {
          extends: true,
          test: {
            name: "browser",
            environment: "node",
            include: ["tests/browser/**/*.test.ts"],
            globalSetup: ["tests/browser/global-setup.ts"],
            fileParallelism: false,
            testTimeout: 30_000,
            hookTimeout: 60_000,
          },
        },
      ],
    },
  }),
);
