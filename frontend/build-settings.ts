// Reads the repository's build-settings.env (KEY=VALUE lines); an environment
// variable of the same name wins, so CI and tests can point a build elsewhere.
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";

const SETTINGS_FILE = fileURLToPath(new URL("../build-settings.env", import.meta.url));

export const PAGE_SETTING_NAMES = [
  "API_BASE_URL",
  "FIREBASE_API_KEY",
  "FIREBASE_AUTH_DOMAIN",
  "FIREBASE_PROJECT_ID",
  "FIREBASE_STORAGE_BUCKET",
  "FIREBASE_MESSAGING_SENDER_ID",
  "FIREBASE_APP_ID",
] as const;

export type PageSettingName = (typeof PAGE_SETTING_NAMES)[number];

export function parse_settings_file(text: string): Record<string, string> {
  const values: Record<string, string> = {};
  for (const raw of text.split(/\r?\n/)) {
    const line = raw.trim();
    if (line === "" || line.startsWith("#")) continue;
    const eq = line.indexOf("=");
    if (eq <= 0) continue;
    values[line.slice(0, eq).trim()] = line.slice(eq + 1).trim();
  }
  return values;
}

export function read_page_settings(
  env: Record<string, string | undefined> = process.env,
  file_text: string = readFileSync(SETTINGS_FILE, "utf8"),
): Record<PageSettingName, string> {
  const from_file = parse_settings_file(file_text);
  const settings = {} as Record<PageSettingName, string>;
  for (const name of PAGE_SETTING_NAMES) {
    const value = env[name] ?? from_file[name];
    if (value === undefined || value === "") throw new Error(`build setting ${name} is not set`);
    // Paths are appended to the base URL, so it must not end in "/".
    settings[name] = name === "API_BASE_URL" ? value.replace(/\/+$/, "") : value;
  }
  return settings;
}
