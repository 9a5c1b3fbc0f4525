// The page's own calls to the cloud service. While a user is signed in every
// request carries the user's ID token, so the service knows whose data it serves.

const BASE_URL = __API_BASE_URL__;

type TokenSource = () => Promise<string | null>;
let token_source: TokenSource | null = null;

export function set_id_token_source(source: TokenSource | null): void {
  token_source = source;
}

async function current_token(): Promise<string | null> {
  if (!token_source) return null;
  try {
    return await token_source();
  } catch {
    return null;
  }
}

async function request(method: string, path: string, body?: unknown): Promise<Response> {
  const headers: Record<string, string> = {};
  if (body !== undefined) headers["Content-Type"] = "application/json";
  const token = await current_token();
  if (token) headers["Authorization"] = `Bearer ${token}`;
  return fetch(BASE_URL + path, {
    method,
    headers,
    body: body === undefined ? undefined : JSON.stringify(body),
  });
}

// The reply body when the status is a success and the body is JSON, else null.
export async function json_if_ok<T>(reply: Response): Promise<T | null> {
  if (!reply.ok) return null;
  return json_whatever_status<T>(reply);
}

// The reply body whatever the status; null when it is not JSON.
export async function json_whatever_status<T>(reply: Response): Promise<T | null> {
  try {
    return (await reply.json()) as T;
  } catch {
    return null;
  }
}

export type TermMap = Record<string, string>;

export interface ConfigReply {
  stt_provider?: string;
  llm_provider?: string;
  processing_enabled?: boolean;
}

export interface DictionaryReply {
  terms?: TermMap;
  effective_terms?: TermMap;
  active_packs?: string[];
}

export interface Pack {
  id: string;
  name: string;
  description: string;
  icon: string;
  term_count: number;
}

export interface PackListReply {
  packs?: Pack[];
}

export interface SnippetListReply {
  snippets?: Record<string, string>;
}

export interface TransformReply {
  text?: string;
}

const segment = encodeURIComponent;

export const cloud = {
  health: () => request("GET", "/health"),
  get_config: () => request("GET", "/config"),
  patch_config: (fields: { stt_provider: string; llm_provider: string; language: string } | { llm_enabled: boolean }) =>
    request("PATCH", "/config", fields),
  get_dictionary: () => request("GET", "/dictionary"),
  add_dictionary_entry: (wrong: string, correct: string) => request("POST", "/dictionary", { wrong, correct }),
  remove_dictionary_entry: (wrong: string) => request("DELETE", `/dictionary/${segment(wrong)}`),
  sync_dictionary: (terms: TermMap) => request("PUT", "/dictionary/sync", { terms }),
  get_packs: () => request("GET", "/packs"),
  activate_packs: (pack_ids: string[]) => request("POST", "/packs/activate", { pack_ids }),
  get_snippets: () => request("GET", "/snippets"),
  add_snippet: (trigger: string, expansion: string) => request("POST", "/snippets", { trigger, expansion }),
  remove_snippet: (trigger: string) => request("DELETE", `/snippets/${segment(trigger)}`),
  transform: (text: string, instruction: string) => request("POST", "/transform", { text, instruction }),
};
