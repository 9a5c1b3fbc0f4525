// What the main page does on each core event it listens to.
import { EVENT, listen_all, payload_text } from "../../shared/events";
import { appStore } from "../store/app-store";
import { show_toast } from "./toast-slot";

export function subscribe_core_events(): () => void {
  const store = () => appStore.getState();
  return listen_all({
    [EVENT.recording_started]: () => store().setRecording(true),
    [EVENT.recording_stopped]: () => store().setRecording(false),
    [EVENT.transcription_result]: (payload) => {
      const text = payload_text(payload);
      if (text !== "") store().addTranscription(text);
    },
    [EVENT.command_mode_started]: () => {
      store().setRecording(true);
      store().setCommandMode(true);
    },
    [EVENT.command_mode_completed]: (payload) => {
      store().setRecording(false);
      store().setCommandMode(false);
      const text = payload_text(payload);
      if (text !== "") store().addTranscription(text);
    },
    [EVENT.command_mode_error]: () => store().setCommandMode(false),
    [EVENT.injection_failed]: () => show_toast("tip"),
    [EVENT.injection_success]: () => show_toast("success"),
    [EVENT.accessibility_required]: () => show_toast("accessibility"),
  });
}
