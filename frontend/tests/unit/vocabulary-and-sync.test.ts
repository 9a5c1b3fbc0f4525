import { beforeEach, describe, expect, it, vi } from "vitest";
import { terms_for_vocabulary, vocabulary_text } from "../../main/logic/vocabulary";
import { login_dictionary_sync, merge_terms, remove_personal_entry, add_personal_entry, toggled_packs } from "../../main/logic/dictionary-sync";
import type { DocumentData, ProfileDocuments } from "../../main/auth/profile-documents";

describe("vocabulary_text", () => {
  it.each([
    [{}, "Vocabulary: ."],
    [{ kuber: "Kubernetes" }, "Vocabulary: Kubernetes."],
    [{ a: "zeta", b: "Alpha", c: "beta", d: "Zulu" }, "Vocabulary: Alpha, Zulu, beta, zeta."],
    [{ jon: "Jon", john: "Jon", jonn: "Jon" }, "Vocabulary: Jon."],
  ])("%j gives %j", (terms, expected) => {
    expect(vocabulary_text(terms)).toBe(expected);
  });

  it("prefers effective_terms, then terms, then nothing", () => {
    expect(terms_for_vocabulary({ terms: { a: "A" }, effective_terms: { b: "B" } })).toEqual({ b: "B" });
    expect(terms_for_vocabulary({ terms: { a: "A" } })).toEqual({ a: "A" });
    expect(terms_for_vocabulary(null)).toEqual({});
  });
});

// A profile-document store in memory with Firestore's merge semantics for maps.
function memory_documents(initial: Record<string, DocumentData> = {}) {
  const docs: Record<string, DocumentData> = structuredClone(initial);
  const deep_merge = (into: DocumentData, from: DocumentData): DocumentData => {
    const out = { ...into };
    for (const [k, v] of Object.entries(from)) {
      const old = out[k];
      out[k] =
        v && typeof v === "object" && !Array.isArray(v) && old && typeof old === "object" && !Array.isArray(old)
          ? deep_merge(old as DocumentData, v as DocumentData)
          : v;
    }
    return out;
  };
  const store: ProfileDocuments = {
    read_from_server: async (uid) => (docs[uid] ? structuredClone(docs[uid]) : null),
    read_allowing_cache: async (uid) => (docs[uid] ? structuredClone(docs[uid]) : null),
    write: async (uid, data) => void (docs[uid] = structuredClone(data)),
    merge_write: async (uid, fields) => void (docs[uid] = deep_merge(docs[uid] ?? {}, structuredClone(fields))),
    server_timestamp: () => "SERVER_TIME",
  };
  return { docs, store };
}

type Call = { method: string; url: string; body: unknown };

function fake_cloud(replies: Record<string, unknown>) {
  const calls: Call[] = [];
  vi.stubGlobal("fetch", async (url: string, init: RequestInit) => {
    const method = init.method ?? "GET";
    calls.push({ method, url, body: init.body ? JSON.parse(String(init.body)) : undefined });
    const key = `${method} ${new URL(url).pathname}`;
    if (!(key in replies)) return new Response("{}", { status: 200 });
    const reply = replies[key];
    if (reply instanceof Error) throw reply;
    return new Response(JSON.stringify(reply), { status: 200 });
  });
  return calls;
}

describe("login dictionary sync", () => {
  beforeEach(() => vi.unstubAllGlobals());

  it("merges personal entries over the service's, keeping case-different keys, and writes both places", async () => {
    const { docs, store } = memory_documents({
      u1: { email: "a@b.c", dictionary: { kuber: "Kubernetes", acme: "ACME Corp" }, activePacks: ["code"] },
    });
    const calls = fake_cloud({ "GET /dictionary": { terms: { kuber: "Kuber", Acme: "Acme", grpc: "gRPC" } } });

    await login_dictionary_sync("u1", store);

    const merged = { kuber: "Kubernetes", Acme: "Acme", grpc: "gRPC", acme: "ACME Corp" };
    expect(calls.find((c) => c.method === "PUT")).toMatchObject({ url: expect.stringMatching(/\/dictionary\/sync$/), body: { terms: merged } });
    expect(calls.find((c) => c.url.endsWith("/packs/activate"))?.body).toEqual({ pack_ids: ["code"] });
    expect(docs.u1).toMatchObject({ email: "a@b.c", dictionary: merged, dictionaryUpdatedAt: "SERVER_TIME" });
  });

  it("sends no packs for an empty activePacks list and writes nothing when both sides are empty", async () => {
    const { docs, store } = memory_documents({ u1: { email: "a@b.c", activePacks: [] } });
    const calls = fake_cloud({ "GET /dictionary": { terms: {} } });
    await login_dictionary_sync("u1", store);
    expect(calls.map((c) => `${c.method} ${new URL(c.url).pathname}`)).toEqual(["GET /dictionary", "PUT /dictionary/sync"]);
    expect(docs.u1).toEqual({ email: "a@b.c", activePacks: [] });
  });

  it("stops when the user has no profile document", async () => {
    const { store } = memory_documents();
    const calls = fake_cloud({});
    await login_dictionary_sync("nobody", store);
    expect(calls).toEqual([]);
  });

  it("logs and ends when the document read fails", async () => {
    const { store } = memory_documents();
    store.read_from_server = async () => {
      throw new Error("offline");
    };
    const log = vi.spyOn(console, "error").mockImplementation(() => {});
    fake_cloud({});
    await login_dictionary_sync("u1", store);
    expect(log).toHaveBeenCalledWith("[DictSync] Login sync failed:", expect.any(Error));
  });

  it("a removed entry stays removed at the next login sync", async () => {
    const { docs, store } = memory_documents({ u1: { dictionary: { "kuber ": "Kubernetes", other: "Other" } } });
    const calls = fake_cloud({ "GET /dictionary": { terms: { other: "Other" } } });
    await remove_personal_entry("Kuber ", "u1", async () => store);
    expect(calls[0]).toMatchObject({ method: "DELETE", url: expect.stringMatching(/\/dictionary\/Kuber%20$/) });
    await vi.waitFor(() => expect(docs.u1!.dictionary).toEqual({ other: "Other" }));

    await login_dictionary_sync("u1", store);
    expect(calls.find((c) => c.method === "PUT")?.body).toEqual({ terms: { other: "Other" } });
  });

  it("adds an entry as typed to the service and lower-cased to the profile", async () => {
    const { docs, store } = memory_documents({ u1: { dictionary: { old: "Old" } } });
    const calls = fake_cloud({});
    expect(await add_personal_entry(" Kuber ", " Kubernetes ", "u1", async () => store)).toBe(true);
    expect(calls[0]!.body).toEqual({ wrong: " Kuber ", correct: " Kubernetes " });
    await vi.waitFor(() => expect(docs.u1!.dictionary).toEqual({ old: "Old", " kuber ": " Kubernetes " }));
    expect(await add_personal_entry("  ", "x", "u1", async () => store)).toBe(false);
    expect(calls).toHaveLength(1);
  });
});

describe("adding or removing an entry while the profile store is unreachable", () => {
  beforeEach(() => vi.unstubAllGlobals());
  const never = () => new Promise<never>(() => {});

  it.each([
    ["the store's module never loads", () => never()],
    ["the write never answers", async () => ({ ...memory_documents().store, merge_write: never })],
  ])("is done once the service answered when %s", async (_, documents) => {
    const calls = fake_cloud({});
    expect(await add_personal_entry("kuber", "Kubernetes", "u1", documents)).toBe(true);
    await remove_personal_entry("kuber", "u1", documents);
    expect(calls.map((c) => c.method)).toEqual(["POST", "DELETE"]);
  });

  it("logs a failed profile write", async () => {
    fake_cloud({});
    const log = vi.spyOn(console, "error").mockImplementation(() => {});
    const failing = async () => {
      throw new Error("unavailable");
    };
    expect(await add_personal_entry("kuber", "Kubernetes", "u1", failing)).toBe(true);
    await remove_personal_entry("kuber", "u1", failing);
    await vi.waitFor(() => expect(log).toHaveBeenCalledTimes(2));
    expect(log).toHaveBeenCalledWith("[Dictionary] Profile write failed:", expect.any(Error));
  });
});

it("toggles a pack in or out of the active list", () => {
  expect(toggled_packs(["a", "b"], "a")).toEqual(["b"]);
  expect(toggled_packs(["b"], "c")).toEqual(["b", "c"]);
  expect(toggled_packs(["c"], "c")).toEqual([]);
});

it("merge_terms lets the personal entry win on an identical key", () => {
  expect(merge_terms({ a: "server", B: "x" }, { a: "mine", b: "y" })).toEqual({ a: "mine", B: "x", b: "y" });
});
