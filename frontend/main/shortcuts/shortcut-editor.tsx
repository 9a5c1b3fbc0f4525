import { useEffect, useLayoutEffect, useRef, useState } from "preact/hooks";
import { commands, type ShortcutAction } from "../../shared/commands";
import { focus_beside, focus_from_keyboard } from "../components/focus-order";
import { EditIcon, WarningIcon } from "../components/icons";
import { appStore, DEFAULT_DICTATE_SHORTCUT } from "../store/app-store";
import { ShortcutCapture, type CaptureView, type Leave } from "./shortcut-capture";
import { key_caps, modifier_label, takes_fn_and_hold } from "./shortcut-rules";

export const DEFAULT_DICTATE = DEFAULT_DICTATE_SHORTCUT;
export const DEFAULT_COMMAND = "ctrl+shift+KeyE";
export const REREGISTER_AFTER_QUIT_MS = 1000;

const ignore = () => {};

function Cap({ label }: { label: string }) {
  return (
    <kbd class="rounded-md border border-white/12 bg-white/6 px-2 py-1 font-sans text-[12px] font-medium text-white">{label}</kbd>
  );
}

export function Caps({ shortcut }: { shortcut: string }) {
  const { caps, hold } = key_caps(shortcut);
  return (
    <span class="flex items-center gap-1" data-testid="caps">
      {caps.map((cap, i) => (
        <Cap key={i} label={cap} />
      ))}
      {hold && <span class="ml-1 text-[12px] text-muted">(hold)</span>}
    </span>
  );
}

// Capture belongs to the section, so only one row captures at a time.
interface CaptureControl {
  capturing: boolean;
  start: () => void;
  // Capture ends without a save: the core's shortcuts are resumed.
  cancel: () => void;
  // Capture ends in a save, which re-registers the shortcuts itself.
  end_for_save: () => void;
  // The save was refused: the old shortcuts come back, unless another capture runs.
  save_failed: () => void;
}

function ShortcutRow({ title, description, value, action, onSaved, control }: {
  title: string;
  description: string;
  value: string;
  action: ShortcutAction;
  onSaved: (value: string) => void;
  control: CaptureControl;
}) {
  const { capturing } = control;
  const fn_and_hold = takes_fn_and_hold(action);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState("");
  const [view, setView] = useState<CaptureView>({ held: [], progress: 0, holding: false, error: "" });
  const capture = useRef<ShortcutCapture | null>(null);
  const edit_button = useRef<HTMLButtonElement>(null);
  // Where the focus goes once the row shows its edit button again after capture.
  const focus_on_return = useRef<{ way: Leave; by_key: boolean } | null>(null);

  const leave = (way: Leave, by_key = true) => {
    focus_on_return.current = { way, by_key };
    control.cancel();
  };

  useLayoutEffect(() => {
    const target = focus_on_return.current;
    const button = edit_button.current;
    if (capturing || target === null || button === null) return;
    focus_on_return.current = null;
    if (target.way !== "cancel") focus_beside(button, target.way);
    else if (target.by_key) focus_from_keyboard(button);
    else button.focus();
  }, [capturing]);

  const save = async (shortcut: string) => {
    setError("");
    control.end_for_save();
    setSaving(true);
    try {
      await commands.change_shortcut(action, shortcut);
      onSaved(shortcut);
    } catch (failure) {
      setError(String(failure));
      control.save_failed();
    } finally {
      setSaving(false);
    }
  };

  // Attached before the browser paints the capture panel, so no early key is lost.
  useLayoutEffect(() => {
    if (!capturing) return;
    const session = new ShortcutCapture(
      (shortcut) => void save(shortcut),
      (next) => {
        setView(next);
        if (next.error) setError(next.error);
      },
      fn_and_hold,
      leave,
    );
    capture.current = session;
    // Capture phase on the window: the keys reach this row before anything else.
    const down = (event: KeyboardEvent) => {
      event.preventDefault();
      event.stopPropagation();
      session.key_down(event);
    };
    const up = (event: KeyboardEvent) => {
      event.preventDefault();
      event.stopPropagation();
      session.key_up(event);
    };
    window.addEventListener("keydown", down, true);
    window.addEventListener("keyup", up, true);
    return () => {
      window.removeEventListener("keydown", down, true);
      window.removeEventListener("keyup", up, true);
      session.stop();
      capture.current = null;
    };
  }, [capturing]);

  const enter_capture = () => {
    setError("");
    setView({ held: [], progress: 0, holding: false, error: "" });
    control.start();
  };
  const use_fn = async () => {
    control.cancel();
    try {
      await commands.change_shortcut("dictate", "fn");
    } catch {
      // not shown
    }
    onSaved("fn");
  };

  return (
    <div class="px-5 py-4" data-testid={`shortcut-row-${action}`}>
      {/* Wraps in a narrow window: the capture panel and its buttons go under the title. */}
      <div class="flex flex-wrap items-center justify-between gap-x-4 gap-y-3">
        <div>
          <p class="text-[14px] font-medium">{title}</p>
          <p class="text-[12px] text-muted">{description}</p>
        </div>
        {capturing ? (
          <div class="ml-auto flex flex-wrap items-center justify-end gap-2">
            <div class="relative min-w-[220px] overflow-hidden rounded-xl border border-accent/30 bg-accent/8 px-3 py-2" data-testid="capture-panel">
              <div class="flex items-center gap-1.5 text-[13px]">
                {view.held.length > 0 ? (
                  <>
                    {view.held.map((m) => (
                      <Cap key={m} label={modifier_label(m)} />
                    ))}
                    {view.holding ? <span class="text-accent">hold...</span> : <span class="soft-pulse text-muted">+ key</span>}
                  </>
                ) : (
                  <>
                    <span class="soft-pulse h-2 w-2 rounded-full bg-accent" />
                    <span class="text-secondary">Press shortcut...</span>
                  </>
                )}
              </div>
              {view.holding && (
                <span class="absolute bottom-0 left-0 h-[2px] bg-accent" style={{ width: `${view.progress}%` }} data-testid="hold-progress" />
              )}
              {view.held.length === 0 && (
                <p class="mt-1 text-[10px] text-muted">{fn_and_hold ? "Combo: press key. Hold-only: hold 2 modifiers 1s" : "Combo: press key"}</p>
              )}
            </div>
            {fn_and_hold && (
              <button class="btn-secondary px-3 py-1.5 text-[12px]" onClick={() => void use_fn()}>Use Fn</button>
            )}
            <button class="btn-secondary px-3 py-1.5 text-[12px]" onClick={() => leave("cancel", false)}>Cancel</button>
          </div>
        ) : saving ? (
          <span class="text-[13px] text-muted">Saving...</span>
        ) : (
          <div class="flex items-center gap-2">
            <Caps shortcut={value} />
            <button
              ref={edit_button}
              class="rounded-lg p-1.5 text-muted hover:bg-white/8 hover:text-white"
              title="Change shortcut"
              aria-label="Change shortcut"
              onClick={enter_capture}
            >
              <EditIcon size={14} />
            </button>
          </div>
        )}
      </div>
      {error && <p class="mt-2 text-[12px] text-red-400" role="alert">{error}</p>}
    </div>
  );
}

// Which row captures. The core's shortcuts are suspended when the first row starts
// and resumed on every way out that is not a save: Cancel, Use Fn, the window losing
// the focus (its key-ups go elsewhere), and the section going away (another tab or
// screen, sign-out). Switching rows keeps them suspended.
function use_capture_owner() {
  const [capturing, setCapturing] = useState<ShortcutAction | null>(null);
  const owner = useRef<ShortcutAction | null>(null);
  const set_owner = (action: ShortcutAction | null) => {
    owner.current = action;
    setCapturing(action);
  };
  const cancel = () => {
    if (owner.current === null) return;
    set_owner(null);
    commands.resume_shortcuts().catch(ignore);
  };

  // A layout effect, so the shortcuts are resumed the moment the section goes away.
  useLayoutEffect(() => {
    window.addEventListener("blur", cancel);
    return () => {
      window.removeEventListener("blur", cancel);
      if (owner.current !== null) commands.resume_shortcuts().catch(ignore);
    };
  }, []);

  return {
    control: (action: ShortcutAction): CaptureControl => ({
      capturing: capturing === action,
      start: () => {
        if (owner.current === null) commands.suspend_shortcuts().catch(ignore);
        set_owner(action);
      },
      cancel,
      end_for_save: () => set_owner(null),
      save_failed: () => {
        if (owner.current === null) commands.resume_shortcuts().catch(ignore);
      },
    }),
  };
}

export function ShortcutEditor() {
  const [dictate, setDictateHere] = useState(DEFAULT_DICTATE);
  // The hints on other screens name the shortcut the user has.
  const setDictate = (shortcut: string) => {
    setDictateHere(shortcut);
    appStore.getState().setDictateShortcut(shortcut);
  };
  const [command, setCommand] = useState(DEFAULT_COMMAND);
  const [conflicting, setConflicting] = useState<string[]>([]);
  const [quit, setQuit] = useState<string[]>([]);
  const dictate_now = useRef(dictate);
  dictate_now.current = dictate;
  const capture = use_capture_owner();

  useEffect(() => {
    commands
      .get_shortcuts()
      .then((reply) => {
        if (reply?.dictate) setDictate(reply.dictate);
        if (reply?.command) setCommand(reply.command);
      })
      .catch(ignore);
    commands
      .detect_conflicting_apps()
      .then((names) => Array.isArray(names) && setConflicting(names))
      .catch(ignore);
  }, []);

  const quit_conflicting = async () => {
    const shortcut_at_press = dictate_now.current;
    try {
      const names = await commands.kill_conflicting_apps();
      setQuit(Array.isArray(names) ? names : []);
    } catch {
      // not shown
    }
    setConflicting([]);
    setTimeout(() => commands.change_shortcut("dictate", shortcut_at_press).catch(ignore), REREGISTER_AFTER_QUIT_MS);
  };

  const reset = async () => {
    try {
      await commands.reset_shortcuts();
    } catch {
      // not shown
    }
    setDictate(DEFAULT_DICTATE);
    setCommand(DEFAULT_COMMAND);
  };

  return (
    <div class="flex flex-col gap-3">
      {conflicting.length > 0 && (
        <div class="flex items-start gap-3 rounded-2xl border border-amber-400/25 bg-amber-400/8 p-4" role="alert">
          <span class="mt-0.5 text-amber-400">
            <WarningIcon size={18} />
          </span>
          <div class="flex-1">
            <p class="text-[14px] font-medium text-amber-200">{conflicting.join(", ")} may intercept your shortcuts</p>
            <p class="mt-0.5 text-[12px] text-amber-200/70">
              These apps can grab the same keyboard shortcuts. Quit them for the best experience.
            </p>
          </div>
          <button class="rounded-lg bg-amber-400 px-3 py-1.5 text-[12px] font-medium text-black" onClick={() => void quit_conflicting()}>
            Quit {conflicting.length === 1 ? conflicting[0] : "all"}
          </button>
        </div>
      )}
      {quit.length > 0 && (
        <div class="rounded-2xl border border-emerald-400/25 bg-emerald-400/8 p-4 text-[13px] text-emerald-300" role="status">
          {quit.join(", ")} quit successfully. Your shortcuts are now exclusive.
        </div>
      )}
      <div class="card divide-y divide-white/6">
        <ShortcutRow
          title="Push to Talk"
          description="Hold to speak, release to transcribe"
          value={dictate}
          action="dictate"
          onSaved={setDictate}
          control={capture.control("dictate")}
        />
        <ShortcutRow
          title="Command Mode"
          description="Select text, then press to transform with voice"
          value={command}
          action="command"
          onSaved={setCommand}
          control={capture.control("command")}
        />
      </div>
      <div class="flex justify-end">
        <button class="text-[12px] text-muted hover:text-white" onClick={() => void reset()}>Reset to default</button>
      </div>
    </div>
  );
}
