import { cleanup, fireEvent, render, screen } from "@testing-library/preact";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { DEFAULT_PRIVACY, PRIVACY_KEY, kept_entries, may_store_history, read_privacy } from "../../main/logic/privacy";
import { entry_when } from "../../main/logic/statistics";
import { HistoryScreen } from "../../main/screens/history";
import { HomeScreen } from "../../main/screens/home";
import { appStore, initial_state } from "../../main/store/app-store";
import { install_stand_in_bridge, settle } from "./stand-in-bridge";

const now = new Date(2026, 11, 16, 20, 0);
const hours_ago = (hours: number) => new Date(now.getTime() - hours * 3_600_000);

afterEach(cleanup);

beforeEach(() => {
  localStorage.clear();
  appStore.setState(initial_state());
});

describe("entry_when", () => {
  it.each([
    ["today", new Date(2026, 11, 16, 9, 5), "09:05"],
    ["just after midnight today", new Date(2026, 11, 16, 0, 0), "00:00"],
    ["yesterday late", new Date(2026, 11, 15, 23, 59), "Dec 15, 23:59"],
    ["3 days ago", new Date(2026, 11, 13, 19, 53), "Dec 13, 19:53"],
    ["400 days ago", new Date(2025, 10, 11, 19, 53), "Nov 11, 2025"],
  ])("%s: %s", (_, date, shown) => {
    expect(entry_when(date, now)).toBe(shown);
  });
});

describe("privacy choices", () => {
  it.each([
    ["nothing stored", null, DEFAULT_PRIVACY],
    ["not JSON", "{", DEFAULT_PRIVACY],
    ["all kept", JSON.stringify({ privacyMode: true, contextAwareness: false, storage: "Never store data" }),
      { privacyMode: true, contextAwareness: false, storage: "Never store data" }],
    ["a bad field falls back alone", JSON.stringify({ privacyMode: "yes", contextAwareness: false, storage: "Sometimes" }),
      { ...DEFAULT_PRIVACY, contextAwareness: false }],
  ])("read: %s", (_, stored, expected) => {
    if (stored !== null) localStorage.setItem(PRIVACY_KEY, stored);
    expect(read_privacy()).toEqual(expected);
  });

  it.each([
    [{}, true],
    [{ privacyMode: true }, false],
    [{ storage: "Never store data" as const }, false],
    [{ storage: "Auto-delete every 24 hours" as const }, true],
  ])("%j may store history: %s", (changes, allowed) => {
    expect(may_store_history({ ...DEFAULT_PRIVACY, ...changes })).toBe(allowed);
  });

  it("auto-delete keeps only the last 24 hours; the other choices keep all", () => {
    const items = [{ timestamp: hours_ago(1) }, { timestamp: hours_ago(24) }, { timestamp: hours_ago(25) }, { timestamp: hours_ago(9600) }];
    expect(kept_entries(items, { ...DEFAULT_PRIVACY, storage: "Auto-delete every 24 hours" }, now)).toEqual(items.slice(0, 2));
    expect(kept_entries(items, DEFAULT_PRIVACY, now)).toEqual(items);
  });
});

describe("the store under the privacy choices", () => {
  it.each([
    ["stored", {}, ["save_history_entry"]],
    ["Privacy Mode", { privacyMode: true }, []],
    ["Never store data", { storage: "Never store data" as const }, []],
  ])("a dictation with %s: shown, written only when allowed", (_, changes, written) => {
    const calls = install_stand_in_bridge();
    appStore.getState().updatePrivacy(changes);
    appStore.getState().addTranscription("hello");
    expect(appStore.getState().transcriptions.map((t) => t.text)).toEqual(["hello"]);
    expect(calls.map(([c]) => c)).toEqual(written);
  });

  it("keeps the choices across a new page and drops expired entries, on disk too, when auto-delete is chosen", () => {
    const calls = install_stand_in_bridge();
    appStore.setState({ transcriptions: [{ id: "1", text: "new", timestamp: new Date() }, { id: "2", text: "old", timestamp: hours_ago(9600) }] });
    const chosen = Date.now();
    appStore.getState().updatePrivacy({ storage: "Auto-delete every 24 hours", contextAwareness: false });
    expect(appStore.getState().transcriptions.map((t) => t.text)).toEqual(["new"]);
    expect(calls.map(([c]) => c)).toEqual(["remove_history_before"]);
    const before = Number(calls[0]![1]!.before);
    expect(before).toBeGreaterThanOrEqual(chosen - 24 * 3_600_000);
    expect(before).toBeLessThanOrEqual(Date.now() - 24 * 3_600_000);
    expect(initial_state().privacy).toEqual({ ...DEFAULT_PRIVACY, storage: "Auto-delete every 24 hours", contextAwareness: false });
  });
});

function entries(count: number, at: (i: number) => Date = () => new Date()) {
  return Array.from({ length: count }, (_, i) => ({ id: String(i), text: `entry ${i}`, timestamp: at(i) }));
}

describe("History", () => {
  it("Clear all asks first: Cancel keeps every entry, Delete all clears them", async () => {
    const calls = install_stand_in_bridge();
    appStore.setState({ transcriptions: entries(10) });
    render(<HistoryScreen />);
    fireEvent.click(screen.getByText("Clear all"));
    expect(screen.getByText("Delete all 10 transcriptions? This cannot be undone.")).toBeTruthy();
    fireEvent.click(screen.getByText("Cancel"));
    expect(appStore.getState().transcriptions).toHaveLength(10);
    expect(calls).toEqual([]);

    fireEvent.click(screen.getByText("Clear all"));
    fireEvent.keyDown(screen.getByText("Cancel"), { key: "Escape" });
    expect(screen.queryByText("Delete all")).toBeNull();

    fireEvent.click(screen.getByText("Clear all"));
    fireEvent.click(screen.getByText("Delete all"));
    await settle();
    expect(appStore.getState().transcriptions).toEqual([]);
    expect(calls.map(([c]) => c)).toEqual(["clear_history"]);
  });

  it("renders the first rows of a long list, and search looks through all of them", () => {
    install_stand_in_bridge();
    appStore.setState({ transcriptions: entries(500) });
    render(<HistoryScreen />);
    const shown = screen.getAllByTestId("history-row").length;
    expect(shown).toBeGreaterThan(0);
    expect(shown).toBeLessThan(500);
    fireEvent.input(screen.getByPlaceholderText("Search transcriptions..."), { target: { value: "entry 499" } });
    expect(screen.getAllByTestId("history-row").map((row) => row.textContent)).toEqual([expect.stringContaining("entry 499")]);
  });
});

describe("Home", () => {
  it("Today holds only today's entries; older ones come under Earlier with their date", () => {
    install_stand_in_bridge();
    const today = new Date();
    const old = new Date(today.getFullYear() - 1, 0, 5, 19, 53);
    appStore.setState({ transcriptions: [{ id: "a", text: "fresh", timestamp: today }, { id: "b", text: "stale", timestamp: old }] });
    render(<HomeScreen />);
    const sections = screen.getAllByRole("heading", { level: 2 }).map((h) => h.closest("section")!);
    expect(sections.map((s) => s.querySelector("h2")!.textContent)).toEqual(["Today", "Earlier"]);
    expect(sections[0]!.textContent).toContain("fresh");
    expect(sections[0]!.textContent).not.toContain("stale");
    expect(sections[1]!.textContent).toContain(`Jan 5, ${old.getFullYear()}`);
  });
});
