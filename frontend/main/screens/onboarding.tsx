import { useEffect, useRef, useState } from "preact/hooks";
import { commands } from "../../shared/commands";
import { CheckIcon } from "../components/icons";
import { DictateKeys } from "../shortcuts/shortcut-hints";
import { microphone_failure } from "../logic/microphone-failure";

export const ACCESSIBILITY_POLL_MS = 2000;
export const ACCESSIBILITY_POLL_LIMIT_MS = 60_000;

function Dots({ step }: { step: number }) {
  return (
    <div class="mb-10 flex justify-center gap-2" aria-label={`Step ${step + 1} of 4`}>
      {[0, 1, 2, 3].map((i) => (
        <span
          key={i}
          class={`h-[0.5rem] rounded-full transition-all ${
            i === step ? "w-[1.5rem] bg-accent" : i < step ? "w-[0.5rem] bg-accent/40" : "w-[0.5rem] bg-white/10"
          }`}
        />
      ))}
    </div>
  );
}

const Granted = () => <span class="rounded-lg bg-emerald-400/10 px-3 py-1.5 text-[13px] font-medium text-emerald-400">Granted</span>;

function PermissionsStep({ onNext }: { onNext: () => void }) {
  const [microphone, setMicrophone] = useState(false);
  const [microphone_error, setMicrophoneError] = useState("");
  const [accessibility, setAccessibility] = useState(false);
  const polling = useRef<{ interval?: ReturnType<typeof setInterval>; limit?: ReturnType<typeof setTimeout> }>({});

  const stop_polling = () => {
    clearInterval(polling.current.interval);
    clearTimeout(polling.current.limit);
    polling.current = {};
  };

  useEffect(() => {
    commands
      .check_accessibility_permission()
      .then((granted) => granted === true && setAccessibility(true))
      .catch(() => {});
    return stop_polling;
  }, []);

  const ask_microphone = async () => {
    try {
      // A page without media devices (no secure context) has no mediaDevices at all.
      const stream = await navigator.mediaDevices.getUserMedia({ audio: true });
      stream.getTracks().forEach((track) => track.stop());
      setMicrophoneError("");
      setMicrophone(true);
    } catch (failure) {
      setMicrophoneError(microphone_failure(failure));
    }
  };

  const open_accessibility = async () => {
    try {
      await commands.open_accessibility_settings();
    } catch {
      return;
    }
    stop_polling();
    polling.current.interval = setInterval(() => {
      commands
        .check_accessibility_permission()
        .then((granted) => {
          if (granted === true) {
            setAccessibility(true);
            stop_polling();
          }
        })
        .catch(() => {});
    }, ACCESSIBILITY_POLL_MS);
    polling.current.limit = setTimeout(stop_polling, ACCESSIBILITY_POLL_LIMIT_MS);
  };

  return (
    <>
      <h1 class="text-[26px] font-semibold">Permissions</h1>
      <p class="mt-2 text-secondary">Quendrava needs two permissions to work.</p>
      <div class="mt-8 flex flex-col gap-3 text-left">
        <div class="card p-4">
          <div class="flex items-center justify-between">
            <div>
              <p class="text-[14px] font-medium">Microphone</p>
              <p class="text-[12px] text-muted">Required to hear your voice</p>
            </div>
            {microphone ? (
              <Granted />
            ) : (
              <button class="btn-primary px-4 py-1.5 text-[13px]" onClick={ask_microphone}>
                {microphone_error ? "Try again" : "Allow"}
              </button>
            )}
          </div>
          {microphone_error && (
            <p class="mt-3 text-[12px] text-red-400" role="alert">{microphone_error}</p>
          )}
        </div>
        <div class="card flex items-center justify-between p-4">
          <div>
            <p class="text-[14px] font-medium">Accessibility</p>
            <p class="text-[12px] text-muted">Required to type text into apps</p>
          </div>
          {accessibility ? (
            <Granted />
          ) : (
            <button class="btn-secondary px-4 py-1.5 text-[13px]" onClick={open_accessibility}>Open Settings</button>
          )}
        </div>
      </div>
      <button class="btn-primary mt-8 w-full py-2.5" disabled={!microphone} onClick={onNext}>Continue</button>
      {microphone_error && (
        <button class="btn-secondary mt-3 w-full py-2.5 text-[14px]" onClick={onNext}>Continue without microphone</button>
      )}
    </>
  );
}

const Key = ({ label }: { label: string }) => (
  <kbd class="rounded-lg border border-white/10 bg-white/5 px-3 py-2 font-sans text-[15px] font-medium">{label}</kbd>
);

export function Onboarding({ onComplete }: { onComplete: () => void }) {
  const [step, setStep] = useState(0);
  const next = () => setStep((s) => s + 1);
  return (
    <div class="flex h-full items-center justify-center px-6">
      <div class="w-full max-w-[28rem] text-center">
        <Dots step={step} />
        <div class="screen-in" key={step}>
          {step === 0 && (
            <>
              <p class="text-[40px] font-bold tracking-tight">quendrava.</p>
              <h1 class="mt-4 text-[22px] font-semibold">Voice to text, instantly.</h1>
              <p class="mt-3 text-secondary">
                Hold a shortcut, speak naturally, release — your words appear wherever your cursor is. No typing needed.
              </p>
              <button class="btn-primary mt-8 w-full py-2.5" onClick={next}>Get started</button>
            </>
          )}
          {step === 1 && <PermissionsStep onNext={next} />}
          {step === 2 && (
            <>
              <h1 class="text-[26px] font-semibold">Your shortcut</h1>
              <p class="mt-2 text-secondary">Hold this key combination, speak, then release to paste.</p>
              <div class="mt-8 flex items-center justify-center gap-2 text-muted">
                <DictateKeys Key={Key} />
              </div>
              <p class="mt-5 text-[14px]">Hold to speak, release to paste</p>
              <p class="mt-1 text-[12px] text-muted">You can change this later in Settings</p>
              <button class="btn-primary mt-8 w-full py-2.5" onClick={next}>Continue</button>
            </>
          )}
          {step === 3 && (
            <>
              <div class="mx-auto flex h-14 w-14 items-center justify-center rounded-full bg-emerald-400/10 text-emerald-400">
                <CheckIcon size={28} />
              </div>
              <h1 class="mt-6 text-[26px] font-semibold">You're all set</h1>
              <p class="mt-3 text-secondary">
                Click into any text field, hold your shortcut, and start speaking. Your words will appear instantly.
              </p>
              <button class="btn-primary mt-8 w-full py-2.5" onClick={onComplete}>Start using Quendrava</button>
            </>
          )}
        </div>
      </div>
    </div>
  );
}
