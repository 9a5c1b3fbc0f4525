// Typed wrappers of the core commands the pages call, with their argument keys.
import { invoke } from "./bridge";

export interface HistoryEntry {
  id: string;
  text: string;
  timestamp: string;
}

export interface Shortcuts {
  dictate: string;
  command: string;
}

export type ShortcutAction = "dictate" | "command";

// settings.json's fields as get_settings returns them.
export interface CoreSettings {
  dictate_shortcut: string;
  command_shortcut: string;
  stt_provider: string;
  llm_provider: string;
  language: string;
  auto_inject: boolean;
  sound_enabled: boolean;
  indicator_enabled: boolean;
  translate_source_language: string;
  translate_target_language: string;
  rewrite_style: string;
}

export interface LocalSttStatus {
  model_available: boolean;
  model_loaded: boolean;
  model_path: string;
}

export const commands = {
  is_recording: () => invoke<boolean>("is_recording"),
  is_command_mode: () => invoke<boolean>("is_command_mode"),
  start_recording: () => invoke<null>("start_recording"),
  stop_recording: () => invoke<string>("stop_recording"),
  get_audio_level: () => invoke<number>("get_audio_level"),
  stream_chunk: () => invoke<string | null>("stream_chunk"),
  inject_text: (text: string) => invoke<null>("inject_text", { text }),
  set_auth_token: (token: string) => invoke<null>("set_auth_token", { token }),
  set_vocabulary: (terms: string) => invoke<null>("set_vocabulary", { terms }),
  load_history: () => invoke<HistoryEntry[]>("load_history"),
  save_history_entry: (text: string) => invoke<HistoryEntry>("save_history_entry", { text }),
  clear_history: () => invoke<null>("clear_history"),
  get_settings: () => invoke<CoreSettings>("get_settings"),
  remove_history_before: (before: string) => invoke<null>("remove_history_before", { before }),
  update_settings: (updates: Record<string, unknown>) => invoke<unknown>("update_settings", { updates }),
  check_accessibility_permission: () => invoke<boolean>("check_accessibility_permission"),
  open_accessibility_settings: () => invoke<null>("open_accessibility_settings"),
  get_shortcuts: () => invoke<Shortcuts>("get_shortcuts"),
  change_shortcut: (action: ShortcutAction, shortcutStr: string) =>
    invoke<string>("change_shortcut", { action, shortcutStr }),
  reset_shortcuts: () => invoke<null>("reset_shortcuts"),
  suspend_shortcuts: () => invoke<null>("suspend_shortcuts"),
  resume_shortcuts: () => invoke<null>("resume_shortcuts"),
  local_stt_status: () => invoke<LocalSttStatus>("local_stt_status"),
  download_whisper_model: () => invoke<null>("download_whisper_model"),
  detect_conflicting_apps: () => invoke<string[]>("detect_conflicting_apps"),
  kill_conflicting_apps: () => invoke<string[]>("kill_conflicting_apps"),
};
