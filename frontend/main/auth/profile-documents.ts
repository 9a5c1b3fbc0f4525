// The user's profile documents (collection "users", id = uid). Every document call
// of the page goes through here; the Firestore code is loaded on first use.
export type DocumentData = Record<string, unknown>;

export interface ProfileDocuments {
  // null when the document does not exist
  read_from_server(uid: string): Promise<DocumentData | null>;
  read_allowing_cache(uid: string): Promise<DocumentData | null>;
  write(uid: string, data: DocumentData): Promise<void>;
  // nested maps are merged key by key, as Firestore's merge-write does
  merge_write(uid: string, fields: DocumentData): Promise<void>;
  server_timestamp(): unknown;
}

let loading: Promise<ProfileDocuments> | null = null;

export function profile_documents(): Promise<ProfileDocuments> {
  loading ??= import("./firestore-documents").then((module) => module.open_firestore_documents());
  return loading;
}
