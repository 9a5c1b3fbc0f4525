import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/preact";
import { install_bridge } from "../../shared/bridge";
import { ShortcutEditor } from "../../main/shortcuts/shortcut-editor";
import { engine_events, type Step } from "./key-events";
import { install_stand_in_bridge, settle, type Call } from "./stand-in-bridge";

let calls: Call[];
let refuse_change: string | null;
let pending_change: Promise<never> | null;

beforeEach(() => {
  refuse_change = null;
  pending_change = null;
  calls = install_stand_in_bridge((command) => {
    if (command === "change_shortcut" && pending_change !== null) return pending_change;
    if (command === "get_shortcuts") return { dictate: "ctrl+shift+Space", command: "ctrl+shift+KeyE" };
    if (command === "detect_conflicting_apps") return [];
    if (command === "change_shortcut" && refuse_change !== null) throw refuse_change;
    return null;
  });
});

afterEach(() => {
  cleanup();
  install_bridge(null);
  vi.useRealTimers();
});

const named = (command: string) => calls.filter(([c]) => c === command);
const row = (action: "dictate" | "command") => within(screen.getByTestId(`shortcut-row-${action}`));

// Delivers WebKitGTK's events for the steps to the window, where a real key would land.
async function press_in_webkitgtk(steps: Step[]) {
  for (const { type, ...init } of engine_events("webkitgtk", steps)) {
    await act(() => void window.dispatchEvent(new KeyboardEvent(type, { ...init, bubbles: true, cancelable: true })));
  }
  await settle();
}

async function start_capture(action: "dictate" | "command") {
  fireEvent.click(row(action).getByRole("button", { name: "Change shortcut" }));
  await settle();
}

describe("shortcut editor with WebKitGTK key events", () => {
  it.each([
    [["+Super", "+KeyE", "-KeyE", "-Super"], "cmd+KeyE"],
    [["+Control", "+Alt", "+KeyK"], "ctrl+alt+KeyK"],
  ] as [Step[], string][])("%j saves %s", async (steps, shortcut) => {
    render(<ShortcutEditor />);
    await settle();
    await start_capture("dictate");
    await press_in_webkitgtk(steps);
    expect(named("change_shortcut").map(([, args]) => args)).toEqual([{ action: "dictate", shortcutStr: shortcut }]);
    expect(row("dictate").queryByTestId("capture-panel")).toBeNull();
  });

  it("records a Super and Control hold, and a release of one ends a hold without saving", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    render(<ShortcutEditor />);
    await settle();
    await start_capture("dictate");
    await press_in_webkitgtk(["+Super", "+Control"]);
    expect(row("dictate").getByText("hold...")).toBeTruthy();
    await press_in_webkitgtk(["-Control"]);
    await act(() => void vi.advanceTimersByTime(1000));
    expect(named("change_shortcut")).toEqual([]);
    expect(row("dictate").getByText("+ key")).toBeTruthy();

    await press_in_webkitgtk(["+Control"]);
    await act(() => void vi.advanceTimersByTime(800));
    await settle();
    expect(named("change_shortcut").map(([, args]) => args)).toEqual([{ action: "dictate", shortcutStr: "hold:cmd+ctrl" }]);
  });

  it("offers only key combinations on the command row: no Fn, no hold, holding modifiers does nothing", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    render(<ShortcutEditor />);
    await settle();
    await start_capture("dictate");
    expect(row("dictate").getByText("Combo: press key. Hold-only: hold 2 modifiers 1s")).toBeTruthy();
    expect(row("dictate").getByRole("button", { name: "Use Fn" })).toBeTruthy();

    await start_capture("command");
    expect(row("command").getByText("Combo: press key")).toBeTruthy();
    expect(row("command").queryByText(/Hold-only/)).toBeNull();
    expect(row("command").queryByRole("button", { name: "Use Fn" })).toBeNull();
    await press_in_webkitgtk(["+Super", "+Control"]);
    await act(() => void vi.advanceTimersByTime(2000));
    await settle();
    expect(row("command").queryByText("hold...")).toBeNull();
    expect(row("command").queryByTestId("hold-progress")).toBeNull();
    expect(row("command").getByText("+ key")).toBeTruthy();
    expect(named("change_shortcut")).toEqual([]);

    await press_in_webkitgtk(["+KeyE"]);
    expect(named("change_shortcut").map(([, args]) => args)).toEqual([{ action: "command", shortcutStr: "cmd+ctrl+KeyE" }]);
  });

  it("captures in one row at a time: starting the other row ends the first, and the shortcuts stay suspended", async () => {
    render(<ShortcutEditor />);
    await settle();
    await start_capture("dictate");
    await start_capture("command");
    expect(row("dictate").queryByTestId("capture-panel")).toBeNull();
    expect(row("command").getByTestId("capture-panel")).toBeTruthy();
    await press_in_webkitgtk(["+Control", "+Shift", "+KeyJ"]);
    expect(named("change_shortcut").map(([, args]) => args)).toEqual([{ action: "command", shortcutStr: "ctrl+shift+KeyJ" }]);
    expect(named("suspend_shortcuts")).toHaveLength(1);
    expect(named("resume_shortcuts")).toHaveLength(0);
  });

  it("keeps capturing on a bare Enter, with the modifier message", async () => {
    render(<ShortcutEditor />);
    await settle();
    await start_capture("dictate");
    await press_in_webkitgtk(["+Enter", "-Enter"]);
    expect(row("dictate").getByTestId("capture-panel")).toBeTruthy();
    expect(row("dictate").getByRole("alert").textContent).toBe("Hold at least one modifier (Super, Ctrl, Shift, or Alt) + a key");
    expect(named("resume_shortcuts")).toHaveLength(0);
  });

  it.each([
    ["Escape", ["+Escape", "-Escape"]],
    ["Cancel", null],
  ] as [string, Step[] | null][])("%s ends capture with the focus back on the row's edit button", async (_, steps) => {
    render(<ShortcutEditor />);
    await settle();
    await start_capture("command");
    if (steps) await press_in_webkitgtk(steps);
    else fireEvent.click(row("command").getByRole("button", { name: "Cancel" }));
    await settle();
    expect(row("command").queryByTestId("capture-panel")).toBeNull();
    expect(document.activeElement).toBe(row("command").getByRole("button", { name: "Change shortcut" }));
    expect(named("resume_shortcuts")).toHaveLength(1);
    expect(named("change_shortcut")).toEqual([]);
  });

  const WAYS_OUT: [string, (unmount: () => void) => void | Promise<void>][] = [
    ["Cancel", () => void fireEvent.click(row("dictate").getByRole("button", { name: "Cancel" }))],
    ["Escape", () => press_in_webkitgtk(["-Control", "+Escape", "-Escape"])],
    ["Tab", () => press_in_webkitgtk(["-Control", "+Tab", "-Tab"])],
    ["Use Fn", () => void fireEvent.click(row("dictate").getByRole("button", { name: "Use Fn" }))],
    ["the window losing the focus", () => void act(() => void window.dispatchEvent(new Event("blur")))],
    ["the section going away (another tab, another screen)", (unmount) => unmount()],
  ];

  it.each(WAYS_OUT)("resumes the shortcuts once when capture ends by %s", async (_, leave) => {
    const { unmount } = render(<ShortcutEditor />);
    await settle();
    await start_capture("dictate");
    await press_in_webkitgtk(["+Control"]);
    expect(named("suspend_shortcuts")).toHaveLength(1);
    await leave(unmount);
    await settle();
    expect(named("resume_shortcuts")).toHaveLength(1);
    expect(screen.queryByTestId("capture-panel")).toBeNull();
    // no key reaches a capture that has ended
    await press_in_webkitgtk(["+Shift", "+KeyE"]);
    expect(named("change_shortcut").filter(([, args]) => args?.shortcutStr !== "fn")).toEqual([]);
  });

  it("a blur outside capture resumes nothing; a refused save resumes and shows the core's error", async () => {
    render(<ShortcutEditor />);
    await settle();
    await act(() => void window.dispatchEvent(new Event("blur")));
    expect(named("resume_shortcuts")).toHaveLength(0);

    refuse_change = "Shortcut already in use";
    await start_capture("command");
    await press_in_webkitgtk(["+Control", "+Alt", "+KeyK"]);
    expect(row("command").getByRole("alert").textContent).toBe("Shortcut already in use");
    expect(named("resume_shortcuts")).toHaveLength(1);
  });

  it("a save refused while another row captures leaves the shortcuts suspended for that capture", async () => {
    let refuse!: (text: string) => void;
    pending_change = new Promise<never>((_, reject) => (refuse = reject));
    render(<ShortcutEditor />);
    await settle();
    await start_capture("dictate");
    await press_in_webkitgtk(["+Control", "+Shift", "+KeyD"]);
    expect(row("dictate").getByText("Saving...")).toBeTruthy();
    await start_capture("command");
    await act(async () => refuse("Shortcut already in use"));
    await settle();
    expect(row("dictate").getByRole("alert").textContent).toBe("Shortcut already in use");
    expect(row("command").getByTestId("capture-panel")).toBeTruthy();
    expect(named("resume_shortcuts")).toHaveLength(0);
  });
});
