export const ENGINES = [
  { value: "groq", label: "Quendrava Cloud (Fast)" },
  { value: "openai", label: "Quendrava Pro" },
  { value: "local", label: "Quendrava Local (Offline)" },
  { value: "deepgram", label: "Quendrava Realtime" },
];

export const LANGUAGES = [
  { value: "", label: "Auto-detect" },
  { value: "en", label: "English" },
  { value: "es", label: "Spanish" },
  { value: "fr", label: "French" },
  { value: "de", label: "German" },
  { value: "lt", label: "Lithuanian" },
  { value: "pt", label: "Portuguese" },
  { value: "it", label: "Italian" },
  { value: "pl", label: "Polish" },
  { value: "nl", label: "Dutch" },
  { value: "ru", label: "Russian" },
  { value: "uk", label: "Ukrainian" },
  { value: "ja", label: "Japanese" },
  { value: "ko", label: "Korean" },
  { value: "zh", label: "Chinese" },
  { value: "ar", label: "Arabic" },
];

const label_of = (value: string) => LANGUAGES.find((l) => l.value === value)!.label;

export const TRANSLATE_SOURCES = ["", "lt", "es", "fr", "de", "pt", "it", "pl", "nl", "ru", "uk", "ja", "ko", "zh", "ar"].map((value) => ({
  value,
  label: label_of(value),
}));

export const TRANSLATE_TARGETS = [
  "English", "Lithuanian", "Spanish", "French", "German", "Portuguese", "Italian", "Polish",
  "Dutch", "Russian", "Ukrainian", "Japanese", "Korean", "Chinese", "Arabic",
].map((name) => ({ value: name, label: name }));

export const REWRITE_STYLES = [
  { value: "professional", label: "Professional" },
  { value: "formal", label: "Formal" },
  { value: "friendly", label: "Friendly" },
  { value: "concise", label: "Concise" },
];

export const APP_VERSION = "0.2.0";
