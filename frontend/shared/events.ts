import { listen } from "./bridge";

export const EVENT = {
  recording_started: "recording-started",
  recording_stopped: "recording-stopped",
  transcription_result: "transcription-result",
  command_mode_started: "command-mode-started",
  command_mode_completed: "command-mode-completed",
  command_mode_error: "command-mode-error",
  injection_success: "injection-success",
  injection_failed: "injection-failed",
  accessibility_required: "accessibility-required",
  model_download_progress: "model-download-progress",
} as const;

export type EventName = (typeof EVENT)[keyof typeof EVENT];

// Subscribes to several events at once; the returned function releases them all.
export function listen_all(handlers: Partial<Record<EventName, (payload: unknown) => void>>): () => void {
  const releases = Object.entries(handlers).map(([name, handler]) => listen(name, handler!));
  return () => releases.forEach((release) => release());
}

export function payload_text(payload: unknown): string {
  return typeof payload === "string" ? payload : "";
}
