import { createContext, type ComponentChildren } from "preact";
import { useContext, useEffect, useMemo, useRef, useState } from "preact/hooks";
import { commands } from "../../shared/commands";
import { set_id_token_source } from "../cloud/api";
import { login_dictionary_sync } from "../logic/dictionary-sync";
import { auth_error_message, failure_code, failure_message } from "./auth-errors";
import { identity, type AuthUser } from "./identity";
import { profile_documents } from "./profile-documents";
import {
  cache_profile,
  fallback_profile,
  forget_cached_profile,
  load_or_create_profile,
  read_cached_profile,
  type Profile,
} from "./profile";

export const LOADING_TIMEOUT_MS = 2000;

export interface AuthContextValue {
  user: AuthUser | null;
  profile: Profile | null;
  loading: boolean;
  error: string | null;
  signIn(email: string, password: string): Promise<void>;
  signUp(email: string, password: string, name: string): Promise<void>;
  signOut(): Promise<void>;
  clearError(): void;
}

const AuthContext = createContext<AuthContextValue | null>(null);

// still_signed_in guards against a token that arrives after a sign-out: sent then,
// it would hand the core the token of an account that is no longer signed in.
async function hand_over_token(user: AuthUser, still_signed_in: () => boolean): Promise<void> {
  let token: string;
  try {
    token = await user.getIdToken();
  } catch (error) {
    console.error("[Auth] Token sync failed:", error);
    return;
  }
  if (!still_signed_in()) return;
  await commands.set_auth_token(token).catch(() => {});
}

export function AuthProvider({ children }: { children: ComponentChildren }) {
  const [user, setUser] = useState<AuthUser | null>(null);
  const [profile, setProfile] = useState<Profile | null>(read_cached_profile);
  const [loading, setLoading] = useState(() => read_cached_profile() === null);
  const [error, setError] = useState<string | null>(null);
  // The account signed in now, kept outside the render so that answers that were
  // asked for an earlier account can tell they are late.
  const signed_in_uid = useRef<string | null>(null);
  const is_signed_in = (user: AuthUser) => () => signed_in_uid.current === user.uid;

  useEffect(() => {
    if (!loading) return;
    const timer = setTimeout(() => {
      console.warn("[Auth] Loading timeout — showing app");
      setLoading(false);
    }, LOADING_TIMEOUT_MS);
    return () => clearTimeout(timer);
  }, [loading]);

  useEffect(() => {
    const release_state = identity.on_auth_state_changed(async (reported) => {
      signed_in_uid.current = reported?.uid ?? null;
      setUser(reported);
      set_id_token_source(reported ? () => reported.getIdToken() : null);
      if (reported) {
        const still_signed_in = is_signed_in(reported);
        await hand_over_token(reported, still_signed_in);
        let loaded: Profile;
        try {
          loaded = await load_or_create_profile(reported, await profile_documents());
        } catch (failure) {
          console.error("[Auth] Profile load failed:", failure);
          loaded = fallback_profile(reported);
        }
        // Signed out (or in as someone else) while it loaded: showing or caching it
        // would bring back the shell with no user.
        if (!still_signed_in()) return;
        setProfile(loaded);
        cache_profile(loaded);
        void profile_documents()
          .then((docs) => login_dictionary_sync(reported.uid, docs))
          .catch((failure) => console.error("[DictSync] Login sync failed:", failure));
      } else {
        setProfile(null);
        forget_cached_profile();
      }
      setLoading(false);
    });
    const release_token = identity.on_id_token_changed((reported) => {
      if (reported) void hand_over_token(reported, is_signed_in(reported));
    });
    return () => {
      release_state();
      release_token();
    };
  }, []);

  const value = useMemo<AuthContextValue>(
    () => ({
      user,
      profile,
      loading,
      error,
      async signIn(email, password) {
        setError(null);
        try {
          await identity.sign_in(email, password);
        } catch (failure) {
          const code = failure_code(failure);
          console.error("[Auth] Sign in failed:", code, failure_message(failure));
          setError(auth_error_message(code));
          throw failure;
        }
      },
      async signUp(email, password, name) {
        setError(null);
        try {
          await identity.sign_up(email, password, name);
        } catch (failure) {
          const code = failure_code(failure);
          console.error("[Auth] Sign up failed:", code, failure_message(failure));
          setError(auth_error_message(code));
          throw failure;
        }
      },
      async signOut() {
        await identity.sign_out();
        signed_in_uid.current = null;
        setProfile(null);
        forget_cached_profile();
        set_id_token_source(null);
        await commands.set_auth_token("").catch(() => {});
      },
      clearError: () => setError(null),
    }),
    [user, profile, loading, error],
  );

  return <AuthContext.Provider value={value}>{children}</AuthContext.Provider>;
}

export function useAuth(): AuthContextValue {
  const value = useContext(AuthContext);
  if (!value) throw new Error("useAuth must be used within AuthProvider");
  return value;
}
