import { useState } from "preact/hooks";
import { useAuth } from "../auth/auth-context";
import { Wordmark } from "../components/wordmark";

type Mode = "sign-in" | "sign-up";

const TEXTS = {
  "sign-in": {
    heading: "Welcome back",
    sub: "Sign in to access your dictation settings",
    submit: "Sign in",
    question: "Don't have an account?",
    link: "Sign up",
  },
  "sign-up": {
    heading: "Create your account",
    sub: "Start dictating with Quendrava for free",
    submit: "Create account",
    question: "Already have an account?",
    link: "Sign in",
  },
};

export function SignInScreen() {
  const { signIn, signUp, error, clearError } = useAuth();
  const [mode, setMode] = useState<Mode>("sign-in");
  const [name, setName] = useState("");
  const [email, setEmail] = useState("");
  const [password, setPassword] = useState("");
  const [busy, setBusy] = useState(false);
  const texts = TEXTS[mode];

  const typed = (set: (value: string) => void) => (event: Event) => {
    set((event.currentTarget as HTMLInputElement).value);
    clearError();
  };

  const submit = async (event: Event) => {
    event.preventDefault();
    setBusy(true);
    try {
      if (mode === "sign-up") await signUp(email, password, name);
      else await signIn(email, password);
    } catch {
      // the context's error is shown instead
    } finally {
      setBusy(false);
    }
  };

  const field = "text-input w-full px-3.5 py-2.5 text-[14px]";
  return (
    <div class="screen-in flex h-full items-center justify-center px-6">
      <div class="flex w-full max-w-[380px] flex-col items-center">
        <Wordmark width={120} alt="Quendrava" />
        <p class="mt-3 text-[13px] text-secondary">AI voice-to-text dictation</p>
        <form class="card mt-8 w-full p-7" onSubmit={submit}>
          <h1 class="text-[20px] font-semibold">{texts.heading}</h1>
          <p class="mt-1 text-[13px] text-muted">{texts.sub}</p>
          <div class="mt-6 flex flex-col gap-3">
            {mode === "sign-up" && (
              <input class={field} type="text" required placeholder="Full name" aria-label="Full name" value={name} onInput={typed(setName)} />
            )}
            <input class={field} type="email" required placeholder="Email address" aria-label="Email address" value={email} onInput={typed(setEmail)} />
            <input class={field} type="password" required minLength={6} placeholder="Password" aria-label="Password" value={password} onInput={typed(setPassword)} />
          </div>
          {error && <p class="mt-4 text-[13px] text-red-400" role="alert">{error}</p>}
          <button type="submit" class="btn-primary mt-5 w-full py-2.5 text-[14px]" disabled={busy}>
            {busy ? "..." : texts.submit}
          </button>
          <p class="mt-5 text-center text-[13px] text-muted">
            {texts.question}{" "}
            <button
              type="button"
              class="text-accent hover:underline"
              onClick={() => {
                setMode(mode === "sign-in" ? "sign-up" : "sign-in");
                clearError();
              }}
            >
              {texts.link}
            </button>
          </p>
        </form>
      </div>
    </div>
  );
}
