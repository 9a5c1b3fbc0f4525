// Why the page could not open the microphone, in words a user can act on, from the
// error getUserMedia rejects with (a DOMException whose name says what went wrong).
export const NO_MICROPHONE = "No microphone was found. Connect one, then try again.";
export const MICROPHONE_DENIED = "Access to the microphone was denied.";
export const MICROPHONE_BUSY = "The microphone is busy or could not be started. Close any app using it, then try again.";
export const MICROPHONE_FAILED = "The microphone could not be opened.";

const BY_NAME: Record<string, string> = {
  NotFoundError: NO_MICROPHONE,
  OverconstrainedError: NO_MICROPHONE,
  NotAllowedError: MICROPHONE_DENIED,
  SecurityError: MICROPHONE_DENIED,
  NotReadableError: MICROPHONE_BUSY,
  AbortError: MICROPHONE_BUSY,
};

export function microphone_failure(error: unknown): string {
  const name = error instanceof Error || error instanceof DOMException ? error.name : "";
  return BY_NAME[name] ?? MICROPHONE_FAILED;
}
