// How a key press becomes a shortcut string, and how a string is shown as key caps.
import type { ShortcutAction } from "../../shared/commands";

export type ModifierName = "cmd" | "ctrl" | "shift" | "alt";

const MODIFIER_ORDER: readonly ModifierName[] = ["cmd", "ctrl", "shift", "alt"];

// By physical key, and by key name for an event that carries no code. WebKitGTK
// reports Super as key "Super" with code "OSLeft"/"OSRight" (and metaKey false);
// Chromium as "Meta" with "MetaLeft"/"MetaRight".
const MODIFIER_OF: Record<string, ModifierName> = {
  MetaLeft: "cmd",
  MetaRight: "cmd",
  OSLeft: "cmd",
  OSRight: "cmd",
  Meta: "cmd",
  Super: "cmd",
  OS: "cmd",
  ControlLeft: "ctrl",
  ControlRight: "ctrl",
  Control: "ctrl",
  ShiftLeft: "shift",
  ShiftRight: "shift",
  Shift: "shift",
  AltLeft: "alt",
  AltRight: "alt",
  Alt: "alt",
  AltGraph: "alt",
};

export interface KeyIdentity {
  key: string;
  code: string;
}

// The modifier a key is, or null for any other key.
export function modifier_of(event: KeyIdentity): ModifierName | null {
  return MODIFIER_OF[event.code] ?? MODIFIER_OF[event.key] ?? null;
}

// Written in this order whatever order the keys went down in.
export function held_modifiers(names: Iterable<ModifierName>): ModifierName[] {
  const held = new Set(names);
  return MODIFIER_ORDER.filter((name) => held.has(name));
}

// Fn and a modifier hold start a dictation only: the command shortcut is always a
// key combination (the core refuses the others for it).
export function takes_fn_and_hold(action: ShortcutAction): boolean {
  return action === "dictate";
}

export const RESERVED_COMBINATIONS = new Set(
  ["KeyQ", "KeyW", "Tab", "Space", "KeyH", "KeyM", "KeyC", "KeyV", "KeyX", "KeyZ", "KeyA", "KeyS", "KeyN", "KeyO", "KeyP", "KeyF", "KeyT"].map(
    (code) => `cmd+${code}`,
  ),
);

export const NO_MODIFIER_MESSAGE = "Hold at least one modifier (Super, Ctrl, Shift, or Alt) + a key";

export type KeyDownDecision =
  | { kind: "modifier" }
  | { kind: "refuse"; message: string }
  | { kind: "save"; shortcut: string };

// The rules for a key that is not itself a modifier (modifier keys only feed the hold).
export function decide_combination(held: readonly ModifierName[], code: string): KeyDownDecision {
  if (held.length === 0) return { kind: "refuse", message: NO_MODIFIER_MESSAGE };
  const combination = [...held, code].join("+");
  if (RESERVED_COMBINATIONS.has(combination)) {
    return { kind: "refuse", message: `${[...held.map(modifier_label), key_label(code)].join(" + ")} is reserved by macOS` };
  }
  return { kind: "save", shortcut: combination };
}

// The names on a Linux keyboard; the stored names ("cmd", "alt") stay as they are.
const MODIFIER_LABELS: Record<string, string> = {
  cmd: "Super",
  meta: "Super",
  super: "Super",
  ctrl: "Ctrl",
  control: "Ctrl",
  shift: "Shift",
  alt: "Alt",
  opt: "Alt",
  option: "Alt",
};

const KEY_LABELS: Record<string, string> = {
  Space: "Space",
  Enter: "Enter",
  Tab: "Tab",
  Escape: "Esc",
  Backspace: "Bksp",
  Delete: "Del",
  ArrowUp: "↑",
  ArrowDown: "↓",
  ArrowLeft: "←",
  ArrowRight: "→",
  Minus: "-",
  Equal: "=",
  BracketLeft: "[",
  BracketRight: "]",
  Backslash: "\\",
  Semicolon: ";",
  Quote: "'",
  Backquote: "`",
  Comma: ",",
  Period: ".",
  Slash: "/",
};

export function modifier_label(name: string): string {
  return MODIFIER_LABELS[name.toLowerCase()] ?? name;
}

export function key_label(code: string): string {
  if (code.startsWith("Key") && code.length > 3) return code.slice(3);
  if (code.startsWith("Digit") && code.length > 5) return code.slice(5);
  return KEY_LABELS[code] ?? code;
}

export interface KeyCaps {
  caps: string[];
  hold: boolean;
}

export function key_caps(shortcut: string): KeyCaps {
  if (shortcut === "fn") return { caps: ["fn"], hold: true };
  if (shortcut.startsWith("hold:")) {
    return { caps: shortcut.slice(5).split("+").map(modifier_label), hold: true };
  }
  const parts = shortcut.split("+");
  const key = parts.pop() ?? "";
  return { caps: [...parts.map(modifier_label), key_label(key)], hold: false };
}

// A shortcut as words for a sentence: "Ctrl+Shift+Space", "Ctrl+Alt", "Fn".
export function shortcut_words(shortcut: string): string {
  return key_caps(shortcut).caps.map((cap) => (cap === "fn" ? "Fn" : cap)).join("+");
}
