// The indicator page's state machine, fed by the core's events and the start-up query.
import { createStore } from "zustand/vanilla";
import { commands } from "../shared/commands";
import { listen_all, EVENT } from "../shared/events";
import type { Phase } from "./bars";

export const DONE_TO_IDLE_MS = 1200;

export interface IndicatorState {
  phase: Phase;
  commandMode: boolean;
  startTime: number;
}

export const indicator = createStore<IndicatorState>()(() => ({
  phase: "idle",
  commandMode: false,
  startTime: performance.now(),
}));

let done_timer: ReturnType<typeof setTimeout> | null = null;

function start(command_mode: boolean) {
  // A done timer from the previous dictation must not end this recording.
  if (done_timer !== null) clearTimeout(done_timer);
  done_timer = null;
  indicator.setState({ phase: "recording", commandMode: command_mode, startTime: performance.now() });
}

function done() {
  indicator.setState({ phase: "done" });
  if (done_timer !== null) clearTimeout(done_timer);
  done_timer = setTimeout(() => {
    done_timer = null;
    indicator.setState({ phase: "idle" });
  }, DONE_TO_IDLE_MS);
}

export function follow_core(): () => void {
  const release = listen_all({
    [EVENT.recording_started]: () => start(false),
    [EVENT.recording_stopped]: () => indicator.setState({ phase: "processing" }),
    [EVENT.transcription_result]: done,
    [EVENT.command_mode_started]: () => start(true),
    [EVENT.command_mode_completed]: done,
    [EVENT.command_mode_error]: () => indicator.setState({ phase: "idle" }),
  });
  void (async () => {
    try {
      if ((await commands.is_recording()) === true) {
        const command_mode = (await commands.is_command_mode()) === true;
        if (indicator.getState().phase === "idle") start(command_mode);
      }
    } catch {
      // stays idle until the next event
    }
  })();
  return () => {
    release();
    if (done_timer !== null) clearTimeout(done_timer);
  };
}
