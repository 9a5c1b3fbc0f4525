// The identity service (Firebase Authentication, email and password). The Firebase
// code is loaded only when first needed, so neither page pays for it at start.
import type { FirebaseApp } from "firebase/app";
import type { Auth, User } from "firebase/auth";

export interface AuthUser {
  uid: string;
  email: string | null;
  displayName: string | null;
  photoURL: string | null;
  getIdToken(): Promise<string>;
}

interface Loaded {
  app: FirebaseApp;
  auth: Auth;
  sdk: typeof import("firebase/auth");
}

let loading: Promise<Loaded> | null = null;

function load(): Promise<Loaded> {
  loading ??= (async () => {
    const [{ initializeApp }, sdk] = await Promise.all([import("firebase/app"), import("firebase/auth")]);
    const app = initializeApp(__FIREBASE_CONFIG__);
    // Persisted in the web view's own storage, so a sign-in survives a restart. Local
    // storage first: Firebase polls its IndexedDB store every 800 ms for other tabs,
    // which kept the page and WebKit's network process awake all day. A sign-in
    // found in IndexedDB moves over to local storage.
    const auth = sdk.initializeAuth(app, {
      persistence: [sdk.browserLocalPersistence, sdk.indexedDBLocalPersistence],
    });
    if (__AUTH_EMULATOR__) sdk.connectAuthEmulator(auth, `http://${__AUTH_EMULATOR__}`, { disableWarnings: true });
    return { app, auth, sdk };
  })();
  return loading;
}

export async function firebase_app(): Promise<FirebaseApp> {
  return (await load()).app;
}

type UserHandler = (user: AuthUser | null) => void;

function subscribe(pick: (loaded: Loaded, handler: (user: User | null) => void) => () => void, handler: UserHandler) {
  let released = false;
  let release = () => {};
  load()
    .then((loaded) => {
      if (!released) release = pick(loaded, handler);
    })
    .catch((error) => console.error("[Auth] Identity service unavailable:", error));
  return () => {
    released = true;
    release();
  };
}

export const identity = {
  on_auth_state_changed: (handler: UserHandler) =>
    subscribe(({ auth, sdk }, h) => sdk.onAuthStateChanged(auth, h), handler),
  on_id_token_changed: (handler: UserHandler) => subscribe(({ auth, sdk }, h) => sdk.onIdTokenChanged(auth, h), handler),

  async sign_in(email: string, password: string): Promise<void> {
    const { auth, sdk } = await load();
    await sdk.signInWithEmailAndPassword(auth, email, password);
  },

  async sign_up(email: string, password: string, name: string): Promise<void> {
    const { auth, sdk } = await load();
    const credential = await sdk.createUserWithEmailAndPassword(auth, email, password);
    await sdk.updateProfile(credential.user, { displayName: name });
  },

  async sign_out(): Promise<void> {
    const { auth, sdk } = await load();
    await sdk.signOut(auth);
  },
};

export type Identity = typeof identity;
