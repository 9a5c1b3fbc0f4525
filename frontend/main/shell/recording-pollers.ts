// While a recording runs (record button, hotkey or command mode) the page polls the
// input level for the meter and the partial text; both stop when it ends.
import { commands } from "../../shared/commands";
import { appStore } from "../store/app-store";

export const LEVEL_POLL_MS = 67;
export const PARTIAL_POLL_MS = 4000;

export function run_recording_pollers(): () => void {
  let timers: ReturnType<typeof setInterval>[] = [];
  let partial_in_flight = false;
  const stop = () => {
    timers.forEach(clearInterval);
    timers = [];
  };
  const start = () => {
    timers = [
      setInterval(() => {
        commands
          .get_audio_level()
          .then((level) => typeof level === "number" && appStore.getState().setAudioLevel(level))
          .catch(() => {});
      }, LEVEL_POLL_MS),
      setInterval(() => {
        // One partial at a time: on a slow line a new request would only queue
        // behind the last, and its answer is the older text anyway.
        if (partial_in_flight) return;
        partial_in_flight = true;
        commands
          .stream_chunk()
          .then((text) => typeof text === "string" && text !== "" && appStore.getState().setPartialText(text))
          .catch(() => {})
          .finally(() => {
            partial_in_flight = false;
          });
      }, PARTIAL_POLL_MS),
    ];
  };
  const follow = (recording: boolean) => {
    if (recording && timers.length === 0) start();
    if (!recording) stop();
  };
  follow(appStore.getState().isRecording);
  const unsubscribe = appStore.subscribe((state, previous) => {
    if (state.isRecording !== previous.isRecording) follow(state.isRecording);
  });
  return () => {
    unsubscribe();
    stop();
  };
}
