// The Data and Privacy choices, kept in the page's own storage: the core never
// needs them, since history is written only by the page.
export type StorageChoice = "Store data locally" | "Auto-delete every 24 hours" | "Never store data";

export const STORAGE_CHOICES: readonly StorageChoice[] = ["Store data locally", "Auto-delete every 24 hours", "Never store data"];

export interface PrivacyChoices {
  privacyMode: boolean;
  contextAwareness: boolean;
  storage: StorageChoice;
}

export const DEFAULT_PRIVACY: PrivacyChoices = { privacyMode: false, contextAwareness: true, storage: "Store data locally" };

export const PRIVACY_KEY = "quendrava_privacy";

export const AUTO_DELETE_AGE_MS = 24 * 60 * 60 * 1000;

// A missing, unreadable or partly wrong record falls back field by field, so
// one bad value never turns the other choices back on.
export function read_privacy(storage: Pick<Storage, "getItem"> = localStorage): PrivacyChoices {
  let raw: unknown = null;
  try {
    raw = JSON.parse(storage.getItem(PRIVACY_KEY) ?? "null");
  } catch {
    raw = null;
  }
  const record = typeof raw === "object" && raw !== null ? (raw as Record<string, unknown>) : {};
  return {
    privacyMode: typeof record.privacyMode === "boolean" ? record.privacyMode : DEFAULT_PRIVACY.privacyMode,
    contextAwareness: typeof record.contextAwareness === "boolean" ? record.contextAwareness : DEFAULT_PRIVACY.contextAwareness,
    storage: STORAGE_CHOICES.includes(record.storage as StorageChoice) ? (record.storage as StorageChoice) : DEFAULT_PRIVACY.storage,
  };
}

export function write_privacy(choices: PrivacyChoices, storage: Pick<Storage, "setItem"> = localStorage): void {
  storage.setItem(PRIVACY_KEY, JSON.stringify(choices));
}

export function may_store_history(choices: PrivacyChoices): boolean {
  return !choices.privacyMode && choices.storage !== "Never store data";
}

// With auto-delete, the time (Unix milliseconds) before which entries go; none otherwise.
export function auto_delete_before(choices: PrivacyChoices, now: Date): number | null {
  return choices.storage === "Auto-delete every 24 hours" ? now.getTime() - AUTO_DELETE_AGE_MS : null;
}

// Entries to keep under the choice; with auto-delete, none older than 24 hours.
export function kept_entries<T extends { timestamp: Date }>(items: readonly T[], choices: PrivacyChoices, now: Date): readonly T[] {
  const oldest = auto_delete_before(choices, now);
  return oldest === null ? items : items.filter((item) => item.timestamp.getTime() >= oldest);
}
