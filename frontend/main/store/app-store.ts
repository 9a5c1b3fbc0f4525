// appStore: the main page's state, shared by every screen.
import { createStore } from "zustand/vanilla";
import { commands, type CoreSettings } from "../../shared/commands";
import { cloud, json_if_ok, type ConfigReply, type DictionaryReply } from "../cloud/api";
import { MAX_TRANSCRIPTIONS, transcriptions_from_history, type Transcription } from "../logic/history-items";
import { auto_delete_before, kept_entries, may_store_history, read_privacy, write_privacy, type PrivacyChoices } from "../logic/privacy";
import { terms_for_vocabulary, vocabulary_text } from "../logic/vocabulary";

export interface PageSettings {
  sttProvider: string;
  llmProvider: string;
  language: string;
  autoInject: boolean;
  soundEnabled: boolean;
  indicatorEnabled: boolean;
  translateSourceLanguage: string;
  translateTargetLanguage: string;
  rewriteStyle: string;
}

export const INITIAL_SETTINGS: PageSettings = {
  sttProvider: "groq",
  llmProvider: "groq",
  language: "",
  autoInject: true,
  soundEnabled: true,
  indicatorEnabled: true,
  translateSourceLanguage: "",
  translateTargetLanguage: "English",
  rewriteStyle: "professional",
};

// Where each page setting is kept in settings.json: the page and the core hold
// one choice, and the next start shows what the user chose.
const CORE_SETTING_KEYS = {
  sttProvider: "stt_provider",
  llmProvider: "llm_provider",
  language: "language",
  autoInject: "auto_inject",
  soundEnabled: "sound_enabled",
  indicatorEnabled: "indicator_enabled",
  translateSourceLanguage: "translate_source_language",
  translateTargetLanguage: "translate_target_language",
  rewriteStyle: "rewrite_style",
} as const satisfies Record<keyof PageSettings, keyof CoreSettings>;

export const DEFAULT_DICTATE_SHORTCUT = "ctrl+shift+Space";

// Sends the changed fields to the core under their settings.json keys.
function save_in_core(changes: Partial<PageSettings>) {
  const updates: Record<string, unknown> = {};
  for (const [field, key] of Object.entries(CORE_SETTING_KEYS)) {
    if (field in changes) updates[key] = changes[field as keyof PageSettings];
  }
  if (Object.keys(updates).length > 0) commands.update_settings(updates).catch(ignore);
}

// The page's settings from the core's, keeping the page's value for any field of the wrong type.
function page_settings_from(core: Partial<CoreSettings>, fallback: PageSettings): PageSettings {
  const settings = { ...fallback };
  for (const [field, key] of Object.entries(CORE_SETTING_KEYS) as [keyof PageSettings, keyof CoreSettings][]) {
    if (typeof core[key] === typeof fallback[field]) (settings as Record<string, unknown>)[field] = core[key];
  }
  return settings;
}

export interface AppState {
  isRecording: boolean;
  partialText: string;
  audioLevel: number;
  isCommandMode: boolean;
  serverConnected: boolean;
  transcriptions: Transcription[];
  settings: PageSettings;
  // The dictation shortcut as stored ("ctrl+shift+Space", "hold:ctrl+alt", "fn"), for the hints.
  dictateShortcut: string;
  privacy: PrivacyChoices;

  setRecording(flag: boolean): void;
  toggleRecording(): Promise<void>;
  setPartialText(text: string): void;
  setAudioLevel(level: number): void;
  setCommandMode(flag: boolean): void;
  setServerConnected(flag: boolean): void;
  checkServerHealth(): Promise<void>;
  addTranscription(text: string): void;
  clearTranscriptions(): void;
  updatePrivacy(changes: Partial<PrivacyChoices>): void;
  dropExpiredTranscriptions(now?: Date): void;
  updateSettings(changes: Partial<PageSettings>): void;
  syncSettingsToServer(): Promise<void>;
  repairServerSettings(): Promise<void>;
  loadSettingsFromCore(): Promise<void>;
  setDictateShortcut(shortcut: string): void;
}

const ignore = () => {};

export function initial_state() {
  return {
    isRecording: false,
    partialText: "",
    audioLevel: 0,
    isCommandMode: false,
    serverConnected: false,
    transcriptions: [] as Transcription[],
    settings: { ...INITIAL_SETTINGS },
    dictateShortcut: DEFAULT_DICTATE_SHORTCUT,
    privacy: read_privacy(),
  };
}

export const appStore = createStore<AppState>()((set, get) => ({
  ...initial_state(),

  setRecording(flag) {
    set(flag ? { isRecording: true } : { isRecording: false, partialText: "", audioLevel: 0 });
  },

  async toggleRecording() {
    const state = get();
    if (state.isCommandMode) return;
    try {
      if (state.isRecording) {
        const text = await commands.stop_recording();
        set({ isRecording: false, partialText: "" });
        // The list gets the text from "transcription-result", which the core
        // emits before stop_recording answers; only the paste is done here.
        if (typeof text === "string" && text !== "" && get().settings.autoInject) {
          await commands.inject_text(text);
        }
      } else {
        await commands.start_recording();
        set({ isRecording: true, partialText: "" });
      }
    } catch (error) {
      console.error("Recording error:", error);
      set({ isRecording: false, partialText: "" });
    }
  },

  setPartialText: (text) => set({ partialText: text }),
  setAudioLevel: (level) => set({ audioLevel: level }),
  setCommandMode: (flag) => set({ isCommandMode: flag }),
  setServerConnected: (flag) => set({ serverConnected: flag }),

  async checkServerHealth() {
    let connected = false;
    try {
      const reply = await cloud.health();
      connected = reply.ok;
    } catch {
      connected = false;
    }
    set({ serverConnected: connected });
    if (connected) {
      void get().repairServerSettings();
      try {
        const dictionary = await json_if_ok<DictionaryReply>(await cloud.get_dictionary());
        await commands.set_vocabulary(vocabulary_text(terms_for_vocabulary(dictionary)));
      } catch {
        // the vocabulary stays as the core has it until the next check
      }
    }
    if (get().transcriptions.length === 0) {
      try {
        const entries = await commands.load_history();
        if (Array.isArray(entries) && entries.length > 0 && get().transcriptions.length === 0) {
          set({ transcriptions: transcriptions_from_history(entries).slice(0, MAX_TRANSCRIPTIONS) });
          get().dropExpiredTranscriptions();
        }
      } catch {
        // tried again at the next check while the list stays empty
      }
    }
  },

  // Under Privacy Mode or "Never store data" the text is shown for this
  // session only: nothing is written to the history file.
  addTranscription(text) {
    const item: Transcription = { id: crypto.randomUUID(), text, timestamp: new Date() };
    set({ transcriptions: [item, ...get().transcriptions].slice(0, MAX_TRANSCRIPTIONS) });
    if (may_store_history(get().privacy)) commands.save_history_entry(text).catch(ignore);
    get().dropExpiredTranscriptions();
  },

  clearTranscriptions() {
    set({ transcriptions: [] });
    commands.clear_history().catch(ignore);
  },

  updatePrivacy(changes) {
    const privacy = { ...get().privacy, ...changes };
    write_privacy(privacy);
    set({ privacy });
    get().dropExpiredTranscriptions();
  },

  // The list and the history file lose what auto-delete no longer keeps.
  dropExpiredTranscriptions(now = new Date()) {
    const { transcriptions, privacy } = get();
    const oldest = auto_delete_before(privacy, now);
    if (oldest === null) return;
    const kept = kept_entries(transcriptions, privacy, now);
    if (kept.length !== transcriptions.length) set({ transcriptions: [...kept] });
    commands.remove_history_before(String(oldest)).catch(ignore);
  },

  updateSettings(changes) {
    set({ settings: { ...get().settings, ...changes } });
    if (changes.sttProvider || changes.llmProvider || "language" in changes) {
      void get().syncSettingsToServer();
    }
    save_in_core(changes);
  },

  async syncSettingsToServer() {
    const { sttProvider, llmProvider, language } = get().settings;
    try {
      await cloud.patch_config({ stt_provider: sttProvider, llm_provider: llmProvider, language });
    } catch (error) {
      console.error("Failed to sync settings:", error);
    }
  },

  // The choices kept on this machine stand: the engine the user chose here (the
  // offline one above all) is not switched by the service's copy. A copy that
  // differs, say from a change made while offline, is sent the page's choice again.
  async repairServerSettings() {
    try {
      const config = await json_if_ok<ConfigReply>(await cloud.get_config());
      if (!config) return;
      const { sttProvider, llmProvider } = get().settings;
      const differs = (value: string | undefined, ours: string) => value != null && value !== ours;
      if (differs(config.stt_provider, sttProvider) || differs(config.llm_provider, llmProvider)) {
        await get().syncSettingsToServer();
      }
    } catch {
      // tried again at the next health check
    }
  },

  async loadSettingsFromCore() {
    try {
      const core = await commands.get_settings();
      if (!core || typeof core !== "object") return;
      set({
        settings: page_settings_from(core, get().settings),
        dictateShortcut: typeof core.dictate_shortcut === "string" ? core.dictate_shortcut : get().dictateShortcut,
      });
    } catch {
      // keeps the page's values
    }
  },

  setDictateShortcut: (shortcut) => set({ dictateShortcut: shortcut }),
}));
