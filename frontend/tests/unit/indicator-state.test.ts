import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { install_bridge } from "../../shared/bridge";
import { DONE_TO_IDLE_MS, follow_core, indicator, RECORDING_REFUSED, REFUSED_SHOWN_MS } from "../../overlay/indicator-state";
import { emit_from_core, install_stand_in_bridge } from "./stand-in-bridge";

let release: () => void;

beforeEach(() => {
  vi.useFakeTimers();
  install_stand_in_bridge((command) => (command === "is_recording" ? false : null));
  indicator.setState({ phase: "idle", commandMode: false, refused: false, label: "", refusals: 0 });
  release = follow_core();
});

afterEach(() => {
  release();
  install_bridge(null);
  vi.useRealTimers();
});

const shown = () => {
  const { phase, commandMode, refused } = indicator.getState();
  return { phase, commandMode, refused };
};
const refuse = (reason = "Still processing previous recording") => emit_from_core(RECORDING_REFUSED, reason);

describe("a refused press", () => {
  it.each([
    ["processing", ["recording-started", "recording-stopped"], { phase: "processing", commandMode: false }],
    ["command-mode processing", ["command-mode-started", "recording-stopped"], { phase: "processing", commandMode: true }],
    ["command-mode recording", ["command-mode-started"], { phase: "recording", commandMode: true }],
    ["idle", [], { phase: "idle", commandMode: false }],
  ] as const)("shows over %s for %d ms, then the same phase again", (_, events, before) => {
    for (const name of events) emit_from_core(name, "");
    expect(shown()).toEqual({ ...before, refused: false });
    refuse();
    expect(shown()).toEqual({ ...before, refused: true });
    expect(indicator.getState().label).toBe("Busy");
    vi.advanceTimersByTime(REFUSED_SHOWN_MS - 1);
    expect(shown().refused).toBe(true);
    vi.advanceTimersByTime(1);
    expect(shown()).toEqual({ ...before, refused: false });
  });

  it("a second refusal counts again and shows for its own full time", () => {
    emit_from_core("recording-started");
    emit_from_core("recording-stopped", "");
    refuse();
    vi.advanceTimersByTime(800);
    refuse("Command mode active");
    expect(indicator.getState().refusals).toBe(2);
    vi.advanceTimersByTime(REFUSED_SHOWN_MS - 1);
    expect(shown()).toEqual({ phase: "processing", commandMode: false, refused: true });
    vi.advanceTimersByTime(1);
    expect(shown().refused).toBe(false);
  });

  it("ends at once when a recording starts", () => {
    emit_from_core("recording-started");
    emit_from_core("recording-stopped", "");
    refuse();
    vi.advanceTimersByTime(300);
    emit_from_core("command-mode-started", "selected");
    expect(shown()).toEqual({ phase: "recording", commandMode: true, refused: false });
    vi.advanceTimersByTime(REFUSED_SHOWN_MS);
    expect(shown()).toEqual({ phase: "recording", commandMode: true, refused: false });
  });

  it("lets the dictation go on underneath: a result while refused is shown when the refusal ends", () => {
    emit_from_core("recording-started");
    emit_from_core("recording-stopped", "");
    refuse();
    vi.advanceTimersByTime(500);
    emit_from_core("transcription-result", "text");
    expect(shown()).toEqual({ phase: "done", commandMode: false, refused: true });
    vi.advanceTimersByTime(REFUSED_SHOWN_MS - 500);
    expect(shown()).toEqual({ phase: "done", commandMode: false, refused: false });
    vi.advanceTimersByTime(DONE_TO_IDLE_MS - (REFUSED_SHOWN_MS - 500));
    expect(shown().phase).toBe("idle");
  });

  it("is no longer heard once the page stops following the core", () => {
    release();
    refuse();
    expect(shown().refused).toBe(false);
    expect(indicator.getState().refusals).toBe(0);
  });
});

describe("a command press with nothing selected", () => {
  it("says Nothing selected for the refusal's time over an idle pill", () => {
    emit_from_core("command-mode-error", "No text selected");
    expect(indicator.getState()).toMatchObject({ phase: "idle", refused: true, label: "Nothing selected" });
    vi.advanceTimersByTime(REFUSED_SHOWN_MS);
    expect(indicator.getState()).toMatchObject({ phase: "idle", refused: false, label: "" });
  });

  it("other command-mode errors end the run without a label", () => {
    emit_from_core("command-mode-started", "selected");
    emit_from_core("command-mode-error", "No instruction heard");
    expect(indicator.getState()).toMatchObject({ phase: "idle", refused: false, label: "" });
  });
});
