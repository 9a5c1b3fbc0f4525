// The personal dictionary lives in two places, the cloud service and the profile
// document; these keep them in step.
import { cloud, json_if_ok, type DictionaryReply, type TermMap } from "../cloud/api";
import type { ProfileDocuments } from "../auth/profile-documents";

// The service's entries with the profile's over them: the profile wins on an
// identical key; keys that differ only in case stay side by side.
export function merge_terms(server: TermMap, personal: TermMap): TermMap {
  return { ...server, ...personal };
}

export async function login_dictionary_sync(uid: string, docs: ProfileDocuments): Promise<void> {
  try {
    const document = await docs.read_from_server(uid);
    if (!document) return;
    const personal = (document.dictionary as TermMap | undefined) ?? {};
    const packs = (document.activePacks as string[] | undefined) ?? [];

    let server: TermMap = {};
    try {
      server = (await json_if_ok<DictionaryReply>(await cloud.get_dictionary()))?.terms ?? {};
    } catch {
      server = {};
    }
    const merged = merge_terms(server, personal);
    await cloud.sync_dictionary(merged).catch(() => {});
    if (packs.length > 0) await cloud.activate_packs(packs).catch(() => {});
    if (Object.keys(merged).length > 0 || Object.keys(server).length > 0) {
      await docs.merge_write(uid, { dictionary: merged, dictionaryUpdatedAt: docs.server_timestamp() });
    }
  } catch (error) {
    console.error("[DictSync] Login sync failed:", error);
  }
}

const ignore = () => {};

// The service's answer decides: the caller clears its fields and reloads as soon as
// the service has answered. The profile copy is written in the background, so an
// unreachable profile store cannot hold up the screen.
export async function add_personal_entry(
  wrong: string,
  correct: string,
  uid: string | null,
  documents: () => Promise<ProfileDocuments>,
): Promise<boolean> {
  if (wrong.trim() === "" || correct.trim() === "") return false;
  await cloud.add_dictionary_entry(wrong, correct).catch(ignore);
  if (uid) in_background(write_profile_entry(wrong, correct, uid, documents));
  return true;
}

// Like adding: done when the service has answered; the profile follows.
export async function remove_personal_entry(
  wrong: string,
  uid: string | null,
  documents: () => Promise<ProfileDocuments>,
): Promise<void> {
  await cloud.remove_dictionary_entry(wrong).catch(ignore);
  if (uid) in_background(remove_profile_entry(wrong, uid, documents));
}

// The service still has the change; the next login sync brings the profile in step.
function in_background(profile_write: Promise<void>): void {
  profile_write.catch((error) => console.error("[Dictionary] Profile write failed:", error));
}

async function write_profile_entry(wrong: string, correct: string, uid: string, documents: () => Promise<ProfileDocuments>) {
  const docs = await documents();
  await docs.merge_write(uid, {
    dictionary: { [wrong.toLowerCase()]: correct },
    dictionaryUpdatedAt: docs.server_timestamp(),
  });
}

async function remove_profile_entry(wrong: string, uid: string, documents: () => Promise<ProfileDocuments>) {
  const docs = await documents();
  const document = await docs.read_from_server(uid);
  if (!document) return;
  // A whole-document write: a merge-write cannot take a key out of a map.
  const dictionary = { ...((document.dictionary as TermMap | undefined) ?? {}) };
  delete dictionary[wrong.toLowerCase()];
  await docs.write(uid, { ...document, dictionary, dictionaryUpdatedAt: docs.server_timestamp() });
}

export function toggled_packs(active: readonly string[], pack: string): string[] {
  return active.includes(pack) ? active.filter((id) => id !== pack) : [...active, pack];
}

export async function save_active_packs(
  packs: string[],
  uid: string | null,
  documents: () => Promise<ProfileDocuments>,
): Promise<void> {
  await cloud.activate_packs(packs).catch(ignore);
  if (!uid) return;
  try {
    await (await documents()).merge_write(uid, { activePacks: packs });
  } catch {
    // ignored
  }
}
