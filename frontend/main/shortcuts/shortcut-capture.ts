// One row's capture of a new shortcut from the keys the user presses: a key
// combination, or, where the row takes one, a hold of two or more modifiers for 800 ms.
import { decide_combination, held_modifiers, modifier_of, type KeyIdentity, type ModifierName } from "./shortcut-rules";

export const HOLD_MS = 800;
export const HOLD_TICK_MS = 50;

// How a key can leave capture instead of being recorded, so that the keyboard never
// gets stuck in it: Escape alone cancels, Tab alone moves on, Shift+Tab moves back.
export type Leave = "cancel" | "next" | "previous";

function leave_of(held: readonly ModifierName[], event: KeyIdentity): Leave | null {
  const is = (name: string) => event.code === name || event.key === name;
  if (is("Escape") && held.length === 0) return "cancel";
  if (is("Tab") && held.length === 0) return "next";
  if (is("Tab") && held.length === 1 && held[0] === "shift") return "previous";
  return null;
}

export interface CaptureView {
  held: ModifierName[];
  progress: number;
  holding: boolean;
  error: string;
}

export class ShortcutCapture {
  private held: ModifierName[] = [];
  // The modifier keys down now, by physical key, as seen from key-down and key-up.
  // The events' own modifier flags are not used: WebKitGTK leaves metaKey false
  // for Super and still reports a modifier as held in that modifier's own key-up.
  private readonly down = new Map<string, ModifierName>();
  private progress = 0;
  private error = "";
  private hold_timer: ReturnType<typeof setInterval> | null = null;

  constructor(
    private readonly on_save: (shortcut: string) => void,
    private readonly on_change: (view: CaptureView) => void,
    private readonly takes_hold: boolean = true,
    private readonly on_leave: (leave: Leave) => void = () => {},
    private readonly now: () => number = () => Date.now(),
  ) {}

  view(): CaptureView {
    return { held: [...this.held], progress: this.progress, holding: this.hold_timer !== null, error: this.error };
  }

  key_down(event: KeyIdentity): void {
    const modifier = modifier_of(event);
    if (modifier) this.down.set(event.code || event.key, modifier);
    this.held = held_modifiers(this.down.values());
    if (modifier) {
      if (this.takes_hold && this.held.length >= 2 && this.hold_timer === null) this.start_hold([...this.held]);
      this.changed();
      return;
    }
    const leave = leave_of(this.held, event);
    if (leave) {
      this.error = "";
      this.stop();
      this.on_leave(leave);
      return;
    }
    this.stop_hold();
    const decision = decide_combination(this.held, event.code);
    if (decision.kind === "save") {
      this.finish(decision.shortcut);
      return;
    }
    if (decision.kind === "refuse") this.error = decision.message;
    this.changed();
  }

  key_up(event: KeyIdentity): void {
    this.down.delete(event.code || event.key);
    this.held = held_modifiers(this.down.values());
    if (this.held.length < 2) this.stop_hold();
    this.changed();
  }

  // Leaves capture without saving (Cancel, Use Fn, Escape, Tab, the row going away).
  stop(): void {
    this.stop_hold();
    this.down.clear();
    this.held = [];
  }

  private start_hold(modifiers: ModifierName[]): void {
    const started = this.now();
    this.hold_timer = setInterval(() => {
      const elapsed = this.now() - started;
      this.progress = Math.min(100, (elapsed / HOLD_MS) * 100);
      if (elapsed >= HOLD_MS) {
        this.finish(`hold:${modifiers.join("+")}`);
        return;
      }
      this.changed();
    }, HOLD_TICK_MS);
  }

  private stop_hold(): void {
    if (this.hold_timer !== null) clearInterval(this.hold_timer);
    this.hold_timer = null;
    this.progress = 0;
  }

  private finish(shortcut: string): void {
    this.error = "";
    this.stop();
    this.on_save(shortcut);
  }

  private changed(): void {
    this.on_change(this.view());
  }
}
