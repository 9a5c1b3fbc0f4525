import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { auth_error_message } from "../../main/auth/auth-errors";
import { show_toast, toastSlot } from "../../main/shell/toast-slot";
import { transcriptions_from_history } from "../../main/logic/history-items";
import { level_meter_bars } from "../../main/logic/level-meter";
import { matching_transcriptions } from "../../main/screens/history";

it.each([
  ["auth/email-already-in-use", "An account with this email already exists."],
  ["auth/invalid-email", "Invalid email address."],
  ["auth/user-not-found", "No account found with this email."],
  ["auth/wrong-password", "Incorrect password."],
  ["auth/weak-password", "Password must be at least 6 characters."],
  ["auth/too-many-requests", "Too many attempts. Try again later."],
  ["auth/popup-closed-by-user", "Sign-in cancelled."],
  ["auth/invalid-credential", "Invalid email or password."],
  ["auth/network-request-failed", "Something went wrong. Please try again."],
  ["toString", "Something went wrong. Please try again."],
  [undefined, "Something went wrong. Please try again."],
])("failure code %s shows %j", (code, message) => {
  expect(auth_error_message(code)).toBe(message);
});

describe("toast slot", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    toastSlot.setState({ toast: null });
  });
  afterEach(() => vi.useRealTimers());

  it.each([
    ["success", 2000],
    ["tip", 8000],
  ] as const)("%s is emptied %i ms after it was shown", (kind, ms) => {
    show_toast(kind);
    vi.advanceTimersByTime(ms - 1);
    expect(toastSlot.getState().toast).toBe(kind);
    vi.advanceTimersByTime(1);
    expect(toastSlot.getState().toast).toBeNull();
  });

  it("keeps the accessibility toast until a button, or the tip's timer, empties the slot", () => {
    show_toast("accessibility");
    vi.advanceTimersByTime(60_000);
    expect(toastSlot.getState().toast).toBe("accessibility");

    // third paste failure: the tip, then at once the accessibility toast
    show_toast("tip");
    show_toast("accessibility");
    vi.advanceTimersByTime(7999);
    expect(toastSlot.getState().toast).toBe("accessibility");
    vi.advanceTimersByTime(1);
    expect(toastSlot.getState().toast).toBeNull();
  });

  it("an earlier timer empties a later toast", () => {
    show_toast("success");
    vi.advanceTimersByTime(1500);
    show_toast("tip");
    vi.advanceTimersByTime(500);
    expect(toastSlot.getState().toast).toBeNull();
  });
});

describe("history entries", () => {
  it("read the timestamp as Unix milliseconds, else the time of loading", () => {
    const now = new Date("2025-05-05T12:00:00Z");
    const items = transcriptions_from_history(
      [
        { id: "1", text: "a", timestamp: "1700000000000" },
        { id: "2", text: "b", timestamp: "yesterday" },
        { id: "3", text: "c", timestamp: "0" },
      ],
      now,
    );
    expect(items.map((i) => [i.id, i.timestamp.getTime()])).toEqual([
      ["1", 1700000000000],
      ["2", now.getTime()],
      ["3", now.getTime()],
    ]);
  });

  it("search ignores case both ways", () => {
    const items = transcriptions_from_history([
      { id: "1", text: "Hello World", timestamp: "1" },
      { id: "2", text: "quarterly report", timestamp: "2" },
    ]);
    expect(matching_transcriptions(items, "HELLO").map((i) => i.id)).toEqual(["1"]);
    expect(matching_transcriptions(items, "Quarterly").map((i) => i.id)).toEqual(["2"]);
    expect(matching_transcriptions(items, "")).toHaveLength(2);
    expect(matching_transcriptions(items, "zzz")).toEqual([]);
  });
});

describe("home level meter", () => {
  it("follows the level with the middle bar highest, within the floor and the 40 px top", () => {
    const no_jitter = () => 0;
    expect(level_meter_bars(0, no_jitter).map((b) => b.height_px)).toEqual(Array(7).fill(0.12 * 40));
    const loud = level_meter_bars(1, no_jitter);
    expect(loud.map((b) => +b.height_px.toFixed(3))).toEqual([22, 28, 34, 40, 34, 28, 22]);
    expect(loud[3]!.opacity).toBeCloseTo(1);
    const jittered = level_meter_bars(1, () => 0.999);
    expect(jittered[3]!.height_px).toBe(40);
    expect(jittered[0]!.height_px).toBeCloseTo((0.55 + 0.999 * 0.08) * 40);
  });
});
