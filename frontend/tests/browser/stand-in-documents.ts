// Test builds put this in place of the Firestore module: the profile documents live
// in the page (window.__documents), where the browser tests seed and read them.
import type { DocumentData, ProfileDocuments } from "../../main/auth/profile-documents";

declare global {
  interface Window {
    __documents?: Record<string, DocumentData>;
    __documents_fail?: boolean;
    // While set, every call waits here (an unreachable store) until a test lets it go on.
    __documents_held?: (() => void)[] | null;
  }
}

function store(): Record<string, DocumentData> {
  window.__documents ??= {};
  return window.__documents;
}

function merge(into: DocumentData, from: DocumentData): DocumentData {
  const out: DocumentData = { ...into };
  for (const [key, value] of Object.entries(from)) {
    const old = out[key];
    const both_maps = [value, old].every((v) => v && typeof v === "object" && !Array.isArray(v));
    out[key] = both_maps ? merge(old as DocumentData, value as DocumentData) : value;
  }
  return out;
}

const check = async () => {
  if (window.__documents_held) await new Promise<void>((resolve) => window.__documents_held!.push(resolve));
  if (window.__documents_fail) throw new Error("documents unavailable");
};

export async function open_firestore_documents(): Promise<ProfileDocuments> {
  return {
    async read_from_server(uid) {
      await check();
      return store()[uid] ? structuredClone(store()[uid]!) : null;
    },
    async read_allowing_cache(uid) {
      await check();
      return store()[uid] ? structuredClone(store()[uid]!) : null;
    },
    async write(uid, data) {
      await check();
      store()[uid] = structuredClone(data);
    },
    async merge_write(uid, fields) {
      await check();
      store()[uid] = merge(store()[uid] ?? {}, structuredClone(fields));
    },
    server_timestamp: () => ({ server_timestamp: true }),
  };
}
