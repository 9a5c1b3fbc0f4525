// Values fixed at build time from build-settings.env (see vite.config.ts).
declare const __API_BASE_URL__: string;
declare const __FIREBASE_CONFIG__: {
  apiKey: string;
  authDomain: string;
  projectId: string;
  storageBucket: string;
  messagingSenderId: string;
  appId: string;
};
declare const __AUTH_EMULATOR__: string;
