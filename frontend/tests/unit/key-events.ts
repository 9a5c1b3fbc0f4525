// Key events as each web engine reports them for the same physical keys.
//
// WebKitGTK 2.50 on X11, as recorded from xdotool keys in its MiniBrowser: Super
// is key "Super", code "OSLeft"/"OSRight" with metaKey never set (not even on a
// letter pressed with it); a modifier's key-down reports it held, and its key-up
// still reports it held. Chromium reports Super as "Meta"/"MetaLeft" with metaKey,
// and the flags as they are after each event.

export type Engine = "webkitgtk" | "chromium";
export const ENGINES: Engine[] = ["webkitgtk", "chromium"];

// A physical key by a short name: modifiers by name, other keys by their code.
type Physical = "Super" | "SuperRight" | "Control" | "Shift" | "ShiftRight" | "Alt" | string;

interface Identity {
  key: string;
  code: string;
  flag?: "metaKey" | "ctrlKey" | "shiftKey" | "altKey";
}

const PRINTED: Record<string, string> = { Space: " ", Escape: "Escape", Tab: "Tab", Enter: "Enter" };

function identity(engine: Engine, physical: Physical): Identity {
  switch (physical) {
    case "Super":
      return engine === "webkitgtk" ? { key: "Super", code: "OSLeft" } : { key: "Meta", code: "MetaLeft", flag: "metaKey" };
    case "SuperRight":
      return engine === "webkitgtk" ? { key: "Super", code: "OSRight" } : { key: "Meta", code: "MetaRight", flag: "metaKey" };
    case "Control":
      return { key: "Control", code: "ControlLeft", flag: "ctrlKey" };
    case "Shift":
      return { key: "Shift", code: "ShiftLeft", flag: "shiftKey" };
    case "ShiftRight":
      return { key: "Shift", code: "ShiftRight", flag: "shiftKey" };
    case "Alt":
      return { key: "Alt", code: "AltLeft", flag: "altKey" };
  }
  if (physical.startsWith("Key")) return { key: physical.slice(3).toLowerCase(), code: physical };
  if (physical.startsWith("Digit")) return { key: physical.slice(5), code: physical };
  return { key: PRINTED[physical] ?? physical, code: physical };
}

export interface EngineKeyEvent {
  type: "keydown" | "keyup";
  key: string;
  code: string;
  metaKey: boolean;
  ctrlKey: boolean;
  shiftKey: boolean;
  altKey: boolean;
}

// A step: "+Control" presses a key, "-Control" releases it.
export type Step = `+${string}` | `-${string}`;

// The events one engine delivers for a sequence of presses and releases.
export function engine_events(engine: Engine, steps: readonly Step[]): EngineKeyEvent[] {
  const down = new Set<string>();
  const flags = () => {
    const held = new Set([...down].map((p) => identity(engine, p).flag));
    return { metaKey: held.has("metaKey"), ctrlKey: held.has("ctrlKey"), shiftKey: held.has("shiftKey"), altKey: held.has("altKey") };
  };
  return steps.map((step) => {
    const pressing = step.startsWith("+");
    const physical = step.slice(1);
    const { key, code } = identity(engine, physical);
    const before = flags();
    if (pressing) down.add(physical);
    else down.delete(physical);
    const after = flags();
    const reported = engine === "webkitgtk" && !pressing ? before : after;
    return { type: pressing ? "keydown" : "keyup", key, code, ...reported };
  });
}
