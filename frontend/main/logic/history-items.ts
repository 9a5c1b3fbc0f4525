import type { HistoryEntry } from "../../shared/commands";

export interface Transcription {
  id: string;
  text: string;
  timestamp: Date;
}

export const MAX_TRANSCRIPTIONS = 500;

// History entries keep their timestamp as text holding Unix milliseconds; one that
// gives no number (or 0) is shown with the time of loading.
export function transcriptions_from_history(entries: readonly HistoryEntry[], now: Date = new Date()): Transcription[] {
  return entries.map((entry) => {
    const millis = Number.parseInt(String(entry.timestamp), 10);
    return {
      id: String(entry.id),
      text: String(entry.text),
      timestamp: Number.isFinite(millis) && millis !== 0 ? new Date(millis) : now,
    };
  });
}
