import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { decide_combination, held_modifiers, key_caps, modifier_of, NO_MODIFIER_MESSAGE } from "../../main/shortcuts/shortcut-rules";
import { ShortcutCapture, type CaptureView, type Leave } from "../../main/shortcuts/shortcut-capture";
import { dictate_hint } from "../../main/shortcuts/shortcut-hints";
import { engine_events, ENGINES, type Step } from "./key-events";

describe("combination rules", () => {
  it("writes modifiers in the fixed order cmd, ctrl, shift, alt", () => {
    expect(held_modifiers(["alt", "shift", "cmd", "ctrl", "shift"])).toEqual(["cmd", "ctrl", "shift", "alt"]);
  });

  it.each([
    ["Super", "OSLeft", "cmd"],
    ["Super", "OSRight", "cmd"],
    ["Meta", "MetaLeft", "cmd"],
    ["Control", "ControlRight", "ctrl"],
    ["Shift", "ShiftLeft", "shift"],
    ["AltGraph", "AltRight", "alt"],
    ["Super", "", "cmd"],
    ["e", "KeyE", null],
    [" ", "Space", null],
    ["Escape", "Escape", null],
  ])("key %j code %j is modifier %j", (key, code, name) => {
    expect(modifier_of({ key, code })).toBe(name);
  });

  it.each([
    [["ctrl", "shift"], "KeyE", { kind: "save", shortcut: "ctrl+shift+KeyE" }],
    [["cmd", "ctrl"], "Digit1", { kind: "save", shortcut: "cmd+ctrl+Digit1" }],
    [["cmd", "shift"], "KeyQ", { kind: "save", shortcut: "cmd+shift+KeyQ" }],
    [["cmd"], "KeyQ", { kind: "refuse", message: "Super + Q is reserved by macOS" }],
    [["cmd"], "Space", { kind: "refuse", message: "Super + Space is reserved by macOS" }],
    [["cmd"], "KeyT", { kind: "refuse", message: "Super + T is reserved by macOS" }],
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
    ["hold:ctrl+shift", ["Ctrl", "Shift"], true],
    ["ctrl+shift+Space", ["Ctrl", "Shift", "Space"], false],
    ["ctrl+shift+KeyE", ["Ctrl", "Shift", "E"], false],
    ["cmd+ctrl+Digit1", ["Super", "Ctrl", "1"], false],
    ["Meta+Option+Escape", ["Super", "Alt", "Esc"], false],
    ["super+alt+ArrowLeft", ["Super", "Alt", "←"], false],
    ["control+Backslash", ["Ctrl", "\\"], false],
    ["hyper+Backquote", ["hyper", "`"], false],
    ["ctrl+F13", ["Ctrl", "F13"], false],
    ["opt+Backspace", ["Alt", "Bksp"], false],
  ])("%s", (shortcut, caps, hold) => {
    expect(key_caps(shortcut)).toEqual({ caps, hold });
  });
});

// Each scenario runs on the events of both engines; WebKitGTK's are the ones whose
// flags lie (Super never sets metaKey, a modifier's key-up still reports it held).
const CAPTURE_SCENARIOS: { name: string; steps: (Step | number)[]; saved: string[]; error?: string; held?: string[]; takes_hold?: false }[] = [
  {
    name: "Super with a letter saves cmd+KeyE",
    steps: ["+Super", "+KeyE", "-KeyE", "-Super"],
    saved: ["cmd+KeyE"],
  },
  {
    name: "the right Super key counts as cmd too",
    steps: ["+SuperRight", "+Control", "+Digit1"],
    saved: ["cmd+ctrl+Digit1"],
  },
  {
    name: "Super with Q is reserved",
    steps: ["+Super", "+KeyQ"],
    saved: [],
    error: "Super + Q is reserved by macOS",
  },
  {
    name: "Super, Shift and Q go to the core",
    steps: ["+Super", "+Shift", "+KeyQ"],
    saved: ["cmd+shift+KeyQ"],
  },
  {
    name: "Shift then Control held 800 ms saves hold:ctrl+shift",
    steps: ["+Shift", "+Control", 800],
    saved: ["hold:ctrl+shift"],
  },
  {
    name: "Control and Alt held 800 ms saves hold:ctrl+alt",
    steps: ["+Control", "+Alt", 800],
    saved: ["hold:ctrl+alt"],
  },
  {
    name: "Super and Control held saves hold:cmd+ctrl",
    steps: ["+Control", "+Super", 800],
    saved: ["hold:cmd+ctrl"],
  },
  {
    name: "a row without holds saves nothing for Shift and Control held 2 s",
    steps: ["+Shift", "+Control", 2000],
    saved: [],
    held: ["ctrl", "shift"],
    takes_hold: false,
  },
  {
    name: "a row without holds saves Super, Control and a key held long before it",
    steps: ["+Super", "+Control", 1500, "+KeyE"],
    saved: ["cmd+ctrl+KeyE"],
    takes_hold: false,
  },
  {
    name: "releasing one of two modifiers before 800 ms ends the hold",
    steps: ["+Control", "+Shift", 600, "-Shift", 2000],
    saved: [],
    held: ["ctrl"],
  },
  {
    name: "releasing Super before 800 ms ends a Super hold",
    steps: ["+Super", "+Alt", 400, "-Super", 2000],
    saved: [],
    held: ["alt"],
  },
  {
    name: "a modifier released and pressed again before the key is not held at the key",
    steps: ["+Control", "+Shift", "-Shift", "+KeyK"],
    saved: ["ctrl+KeyK"],
  },
  {
    name: "everything released, then a bare letter is refused",
    steps: ["+Control", "-Control", "+KeyA"],
    saved: [],
    error: NO_MODIFIER_MESSAGE,
    held: [],
  },
  {
    name: "both Shift keys: releasing one keeps shift held",
    steps: ["+Shift", "+ShiftRight", "-Shift", "+Control", "+KeyE"],
    saved: ["ctrl+shift+KeyE"],
  },
];

describe.each(ENGINES)("capture from %s key events", (engine) => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it.each(CAPTURE_SCENARIOS)("$name", ({ steps, saved, error, held, takes_hold }) => {
    const got: string[] = [];
    const capture = new ShortcutCapture((s) => got.push(s), () => {}, takes_hold);
    const keys = steps.filter((s): s is Step => typeof s === "string");
    const events = engine_events(engine, keys);
    let next = 0;
    for (const step of steps) {
      if (typeof step === "number") {
        vi.advanceTimersByTime(step);
        continue;
      }
      const event = events[next++]!;
      if (event.type === "keydown") capture.key_down(event);
      else capture.key_up(event);
    }
    expect(got).toEqual(saved);
    if (error !== undefined) expect(capture.view().error).toBe(error);
    if (held !== undefined) expect(capture.view().held).toEqual(held);
  });
});

describe.each(ENGINES)("keys that leave capture, from %s key events", (engine) => {
  it.each([
    [["+Escape"], "cancel", []],
    [["+Tab"], "next", []],
    [["+Shift", "+Tab"], "previous", []],
    // with other modifiers these keys are shortcuts like any other
    [["+Control", "+Escape"], null, ["ctrl+Escape"]],
    [["+Shift", "+Escape"], null, ["shift+Escape"]],
    [["+Control", "+Tab"], null, ["ctrl+Tab"]],
    [["+Control", "+Shift", "+Tab"], null, ["ctrl+shift+Tab"]],
    [["+Control", "-Control", "+Escape"], "cancel", []],
  ] as [Step[], Leave | null, string[]][])("%j leaves by %s and saves %j", (steps, leave, saved_now) => {
    const saved: string[] = [];
    const left: Leave[] = [];
    const capture = new ShortcutCapture((s) => saved.push(s), () => {}, true, (way) => left.push(way));
    for (const event of engine_events(engine, steps)) {
      if (event.type === "keydown") capture.key_down(event);
      else capture.key_up(event);
    }
    expect(left).toEqual(leave === null ? [] : [leave]);
    expect(saved).toEqual(saved_now);
    expect(capture.view()).toMatchObject({ error: "", held: [], holding: false });
  });
});

describe("capture", () => {
  let saved: string[];
  let capture: ShortcutCapture;
  const press = (steps: Step[]) => {
    for (const event of engine_events("webkitgtk", steps)) {
      if (event.type === "keydown") capture.key_down(event);
      else capture.key_up(event);
    }
  };
  beforeEach(() => {
    vi.useFakeTimers();
    saved = [];
    capture = new ShortcutCapture((s) => saved.push(s), () => {});
  });
  afterEach(() => vi.useRealTimers());

  it("fills the hold bar and saves at the first tick at or after 800 ms", () => {
    press(["+Shift", "+Control"]);
    vi.advanceTimersByTime(400);
    expect(capture.view()).toMatchObject({ holding: true, progress: expect.closeTo(50, 0), held: ["ctrl", "shift"] });
    vi.advanceTimersByTime(350);
    expect(saved).toEqual([]);
    vi.advanceTimersByTime(50);
    expect(saved).toEqual(["hold:ctrl+shift"]);
    expect(capture.view()).toMatchObject({ holding: false, progress: 0, held: [] });
  });

  it("without holds, reports the held modifiers but never a hold or its progress", () => {
    const views: CaptureView[] = [];
    capture = new ShortcutCapture((s) => saved.push(s), (view) => views.push(view), false);
    press(["+Control", "+Shift", "+Alt"]);
    vi.advanceTimersByTime(3000);
    expect(capture.view()).toEqual({ held: ["ctrl", "shift", "alt"], progress: 0, holding: false, error: "" });
    expect(views.filter((v) => v.holding || v.progress > 0)).toEqual([]);
    expect(saved).toEqual([]);
  });

  it("keeps the modifiers the hold started with when Alt joins", () => {
    press(["+Control", "+Shift"]);
    vi.advanceTimersByTime(300);
    press(["+Alt"]);
    expect(capture.view().held).toEqual(["ctrl", "shift", "alt"]);
    vi.advanceTimersByTime(500);
    expect(saved).toEqual(["hold:ctrl+shift"]);
  });

  it("a single modifier starts no hold; a key while holding saves the combination instead", () => {
    press(["+Control"]);
    vi.advanceTimersByTime(1000);
    expect(saved).toEqual([]);
    press(["+Shift"]);
    vi.advanceTimersByTime(200);
    press(["+KeyE"]);
    vi.advanceTimersByTime(2000);
    expect(saved).toEqual(["ctrl+shift+KeyE"]);
  });

  it("refuses a bare key, Enter and a reserved one, and keeps capturing", () => {
    press(["+KeyA", "-KeyA"]);
    expect(capture.view().error).toBe(NO_MODIFIER_MESSAGE);
    press(["+Enter", "-Enter"]);
    expect(capture.view().error).toBe(NO_MODIFIER_MESSAGE);
    press(["+Super", "+KeyQ", "-KeyQ"]);
    expect(capture.view().error).toBe("Super + Q is reserved by macOS");
    press(["+Shift", "+KeyQ"]);
    expect(saved).toEqual(["cmd+shift+KeyQ"]);
  });

  it("forgets the keys held when capture stops", () => {
    press(["+Control", "+Shift"]);
    capture.stop();
    press(["+KeyE"]);
    expect(saved).toEqual([]);
    expect(capture.view().error).toBe(NO_MODIFIER_MESSAGE);
  });
});

// What WebKitGTK 2.50 delivered to a page for `xdotool keydown super key e keyup
// super`, then Ctrl+Shift and Ctrl+Alt pressed and released one by one.
const RECORDED_WEBKITGTK = `
keydown Super OSLeft meta=false ctrl=false shift=false alt=false
keydown e KeyE meta=false ctrl=false shift=false alt=false
keyup e KeyE meta=false ctrl=false shift=false alt=false
keyup Super OSLeft meta=false ctrl=false shift=false alt=false
keydown Control ControlLeft meta=false ctrl=true shift=false alt=false
keydown Shift ShiftLeft meta=false ctrl=true shift=true alt=false
keyup Shift ShiftLeft meta=false ctrl=true shift=true alt=false
keyup Control ControlLeft meta=false ctrl=true shift=false alt=false
keydown Control ControlLeft meta=false ctrl=true shift=false alt=false
keydown Alt AltLeft meta=false ctrl=true shift=false alt=true
keyup Alt AltLeft meta=false ctrl=true shift=false alt=true
keyup Control ControlLeft meta=false ctrl=true shift=false alt=false`;

it("the WebKitGTK event table gives what WebKitGTK delivered", () => {
  const steps: Step[] = ["+Super", "+KeyE", "-KeyE", "-Super", "+Control", "+Shift", "-Shift", "-Control", "+Control", "+Alt", "-Alt", "-Control"];
  const written = engine_events("webkitgtk", steps).map(
    (e) => `${e.type} ${e.key} ${e.code} meta=${e.metaKey} ctrl=${e.ctrlKey} shift=${e.shiftKey} alt=${e.altKey}`,
  );
  expect(written).toEqual(RECORDED_WEBKITGTK.trim().split("\n"));
});

describe("the dictation hint", () => {
  it.each([
    ["ctrl+shift+Space", "Hold Fn or Ctrl+Shift+Space to start dictating"],
    ["hold:ctrl+alt", "Hold Fn or Ctrl+Alt to start dictating"],
    ["cmd+shift+KeyK", "Hold Fn or Super+Shift+K to start dictating"],
    ["fn", "Hold Fn to start dictating"],
  ])("names %s as the user has it", (shortcut, hint) => {
    expect(dictate_hint(shortcut)).toBe(hint);
  });
});
