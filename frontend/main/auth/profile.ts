import type { AuthUser } from "./identity";
import type { DocumentData, ProfileDocuments } from "./profile-documents";

export interface Profile {
  email: string;
  displayName: string;
  photoURL: string | null;
  createdAt: unknown;
  dictionary?: Record<string, string>;
  dictionaryUpdatedAt?: unknown;
  activePacks?: string[];
}

export const PROFILE_KEY = "quendrava_profile";
export const ONBOARDED_KEY = "quendrava_onboarded";

export function read_cached_profile(): Profile | null {
  const raw = localStorage.getItem(PROFILE_KEY);
  if (raw === null) return null;
  try {
    const value = JSON.parse(raw);
    return typeof value === "object" && value !== null ? (value as Profile) : null;
  } catch {
    return null;
  }
}

export function cache_profile(profile: Profile): void {
  localStorage.setItem(PROFILE_KEY, JSON.stringify(profile));
}

export function forget_cached_profile(): void {
  localStorage.removeItem(PROFILE_KEY);
}

export function fallback_profile(user: AuthUser): Profile {
  return {
    email: user.email ?? "",
    displayName: user.displayName ?? "",
    photoURL: user.photoURL ?? null,
    createdAt: null,
  };
}

export async function load_or_create_profile(user: AuthUser, docs: ProfileDocuments): Promise<Profile> {
  let existing: DocumentData | null;
  try {
    existing = await docs.read_from_server(user.uid);
  } catch {
    existing = await docs.read_allowing_cache(user.uid);
  }
  if (existing) return existing as unknown as Profile;
  const created = { ...fallback_profile(user), createdAt: docs.server_timestamp() };
  await docs.write(user.uid, created as unknown as DocumentData);
  return created;
}
