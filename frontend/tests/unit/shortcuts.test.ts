import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { decide_combination, held_modifiers, key_caps, NO_MODIFIER_MESSAGE } from "../../main/shortcuts/shortcut-rules";
import { ShortcutCapture, type CaptureKeyEvent } from "../../main/shortcuts/shortcut-capture";

type Mods = Partial<Pick<CaptureKeyEvent, "metaKey" | "ctrlKey" | "shiftKey" | "altKey">>;
const key = (k: string, code: string, mods: Mods = {}): CaptureKeyEvent => ({
  key: k,
  code,
  metaKey: false,
  ctrlKey: false,
  shiftKey: false,
  altKey: false,
  ...mods,
});
const up = (mods: Mods = {}) => ({ metaKey: false, ctrlKey: false, shiftKey: false, altKey: false, ...mods });

describe("combination rules", () => {
  it("writes modifiers in the fixed order cmd, ctrl, shift, alt", () => {
    expect(held_modifiers(up({ altKey: true, shiftKey: true, metaKey: true, ctrlKey: true }))).toEqual(["cmd", "ctrl", "shift", "alt"]);
  });

  it.each([
    [["ctrl", "shift"], "KeyE", { kind: "save", shortcut: "ctrl+shift+KeyE" }],
    [["cmd", "ctrl"], "Digit1", { kind: "save", shortcut: "cmd+ctrl+Digit1" }],
    [["cmd", "shift"], "KeyQ", { kind: "save", shortcut: "cmd+shift+KeyQ" }],
    [["cmd"], "KeyQ", { kind: "refuse", message: "cmd + KeyQ is reserved by macOS" }],
    [["cmd"], "Space", { kind: "refuse", message: "cmd + Space is reserved by macOS" }],
    [["cmd"], "KeyT", { kind: "refuse", message: "cmd + KeyT is reserved by macOS" }],
    [["cmd"], "KeyE", { kind: "save", shortcut: "cmd+KeyE" }],
    [[], "KeyA", { kind: "refuse", message: NO_MODIFIER_MESSAGE }],
    [[], "Escape", { kind: "refuse", message: NO_MODIFIER_MESSAGE }],
  ] as const)("%j + %s", (held, code, expected) => {
    expect(decide_combination(held, code)).toEqual(expected);
  });
});

describe("key caps", () => {
  it.each([
    ["fn", ["fn"], true],
    ["hold:ctrl+shift", ["⌃ Ctrl", "⇧ Shift"], true],
    ["ctrl+shift+Space", ["⌃ Ctrl", "⇧ Shift", "Space"], false],
    ["ctrl+shift+KeyE", ["⌃ Ctrl", "⇧ Shift", "E"], false],
    ["cmd+ctrl+Digit1", ["⌘ Cmd", "⌃ Ctrl", "1"], false],
    ["Meta+Option+Escape", ["⌘ Cmd", "⌥ Opt", "Esc"], false],
    ["super+alt+ArrowLeft", ["⌘ Cmd", "⌥ Opt", "←"], false],
    ["control+Backslash", ["⌃ Ctrl", "\\"], false],
    ["hyper+Backquote", ["hyper", "`"], false],
    ["ctrl+F13", ["⌃ Ctrl", "F13"], false],
    ["opt+Backspace", ["⌥ Opt", "Bksp"], false],
  ])("%s", (shortcut, caps, hold) => {
    expect(key_caps(shortcut)).toEqual({ caps, hold });
  });
});

describe("capture", () => {
  let saved: string[];
  let capture: ShortcutCapture;
  beforeEach(() => {
    vi.useFakeTimers();
    saved = [];
    capture = new ShortcutCapture((s) => saved.push(s), () => {});
  });
  afterEach(() => vi.useRealTimers());

  it("saves a hold of Shift then Control as hold:ctrl+shift at the first tick at 800 ms", () => {
    capture.key_down(key("Shift", "ShiftLeft", { shiftKey: true }));
    capture.key_down(key("Control", "ControlLeft", { shiftKey: true, ctrlKey: true }));
    vi.advanceTimersByTime(400);
    expect(capture.view()).toMatchObject({ holding: true, progress: expect.closeTo(50, 0) });
    vi.advanceTimersByTime(350);
    expect(saved).toEqual([]);
    vi.advanceTimersByTime(50);
    expect(saved).toEqual(["hold:ctrl+shift"]);
    expect(capture.view()).toMatchObject({ holding: false, progress: 0, held: [] });
  });

  it("keeps the modifiers the hold started with when Alt joins", () => {
    capture.key_down(key("Control", "ControlLeft", { ctrlKey: true }));
    capture.key_down(key("Shift", "ShiftLeft", { ctrlKey: true, shiftKey: true }));
    vi.advanceTimersByTime(300);
    capture.key_down(key("Alt", "AltLeft", { ctrlKey: true, shiftKey: true, altKey: true }));
    vi.advanceTimersByTime(500);
    expect(saved).toEqual(["hold:ctrl+shift"]);
  });

  it("stops the hold without saving when a modifier is released before 800 ms", () => {
    capture.key_down(key("Control", "ControlLeft", { ctrlKey: true }));
    capture.key_down(key("Shift", "ShiftLeft", { ctrlKey: true, shiftKey: true }));
    vi.advanceTimersByTime(600);
    capture.key_up(up({ ctrlKey: true }));
    expect(capture.view()).toMatchObject({ holding: false, progress: 0, held: ["ctrl"] });
    vi.advanceTimersByTime(2000);
    expect(saved).toEqual([]);
  });

  it("a single modifier starts no hold; a key while holding saves the combination instead", () => {
    capture.key_down(key("Control", "ControlLeft", { ctrlKey: true }));
    vi.advanceTimersByTime(1000);
    expect(saved).toEqual([]);
    capture.key_down(key("Shift", "ShiftLeft", { ctrlKey: true, shiftKey: true }));
    vi.advanceTimersByTime(200);
    capture.key_down(key("E", "KeyE", { ctrlKey: true, shiftKey: true }));
    vi.advanceTimersByTime(2000);
    expect(saved).toEqual(["ctrl+shift+KeyE"]);
  });

  it("refuses a bare key and a reserved one, and keeps capturing", () => {
    capture.key_down(key("a", "KeyA"));
    expect(capture.view().error).toBe(NO_MODIFIER_MESSAGE);
    capture.key_down(key("q", "KeyQ", { metaKey: true }));
    expect(capture.view().error).toBe("cmd + KeyQ is reserved by macOS");
    capture.key_down(key("Q", "KeyQ", { metaKey: true, shiftKey: true }));
    expect(saved).toEqual(["cmd+shift+KeyQ"]);
  });
});
