// The indicator page's state machine, fed by the core's events and the start-up query.
import { createStore } from "zustand/vanilla";
import { listen } from "../shared/bridge";
import { commands } from "../shared/commands";
import { listen_all, EVENT, payload_text } from "../shared/events";
import type { Phase } from "./bars";

export const DONE_TO_IDLE_MS = 1200;
export const REFUSED_SHOWN_MS = 1200;
export const RECORDING_REFUSED = "recording-refused";
// The core's word for a command press with nothing selected: nothing was recorded.
export const NO_TEXT_SELECTED = "No text selected";

export interface IndicatorState {
  phase: Phase;
  commandMode: boolean;
  startTime: number;
  // A press the core refused: shown over the phase, which goes on underneath.
  refused: boolean;
  // What the refusal says on the pill.
  label: string;
  // Counts refusals, so each one shakes the pill again.
  refusals: number;
}

export const indicator = createStore<IndicatorState>()(() => ({
  phase: "idle",
  commandMode: false,
  startTime: performance.now(),
  refused: false,
  label: "",
  refusals: 0,
}));

let done_timer: ReturnType<typeof setTimeout> | null = null;
let refused_timer: ReturnType<typeof setTimeout> | null = null;

function clear_refused_timer() {
  if (refused_timer !== null) clearTimeout(refused_timer);
  refused_timer = null;
}

function start(command_mode: boolean) {
  // A done timer from the previous dictation must not end this recording.
  if (done_timer !== null) clearTimeout(done_timer);
  done_timer = null;
  // A press that started a recording was not refused: show the recording at once.
  indicator.setState({ phase: "recording", commandMode: command_mode, startTime: performance.now(), refused: false, label: "" });
}

function done() {
  indicator.setState({ phase: "done" });
  if (done_timer !== null) clearTimeout(done_timer);
  done_timer = setTimeout(() => {
    done_timer = null;
    indicator.setState({ phase: "idle" });
  }, DONE_TO_IDLE_MS);
}

function refuse(label: string) {
  clear_refused_timer();
  indicator.setState((s) => ({ refused: true, label, refusals: s.refusals + 1 }));
  refused_timer = setTimeout(() => {
    refused_timer = null;
    indicator.setState({ refused: false, label: "" });
  }, REFUSED_SHOWN_MS);
}

function command_mode_error(payload: unknown) {
  indicator.setState({ phase: "idle" });
  if (payload_text(payload) === NO_TEXT_SELECTED) refuse("Nothing selected");
}

export function follow_core(): () => void {
  const release = listen_all({
    [EVENT.recording_started]: () => start(false),
    [EVENT.recording_stopped]: () => indicator.setState({ phase: "processing" }),
    [EVENT.transcription_result]: done,
    [EVENT.command_mode_started]: () => start(true),
    [EVENT.command_mode_completed]: done,
    [EVENT.command_mode_error]: command_mode_error,
  });
  const release_refused = listen(RECORDING_REFUSED, () => refuse("Busy"));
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
    release_refused();
    if (done_timer !== null) clearTimeout(done_timer);
    clear_refused_timer();
  };
}
