import { beforeEach, describe, expect, it, vi } from "vitest";
import { install_bridge, type QuendravaBridge } from "../../shared/bridge";
import { appStore, initial_state } from "../../main/store/app-store";
import { set_id_token_source } from "../../main/cloud/api";

// A stand-in bridge that records commands and answers from a table.
function stand_in_bridge(answers: Record<string, unknown | ((args: unknown) => unknown)> = {}) {
  const calls: [string, Record<string, unknown> | undefined][] = [];
  const bridge: QuendravaBridge = {
    async invoke(command, args) {
      calls.push([command, args]);
      const answer = answers[command];
      if (answer instanceof Error) throw answer.message;
      return typeof answer === "function" ? answer(args) : (answer ?? null);
    },
    listen: () => () => {},
    service: async () => null,
  };
  install_bridge(bridge);
  return calls;
}

type Request = { method: string; path: string; headers: Headers; body: unknown };
function stand_in_cloud(status: Record<string, number | Error> = {}, bodies: Record<string, unknown> = {}) {
  const requests: Request[] = [];
  vi.stubGlobal("fetch", async (url: string, init: RequestInit = {}) => {
    const method = init.method ?? "GET";
    const path = new URL(url).pathname;
    requests.push({ method, path, headers: new Headers(init.headers), body: init.body ? JSON.parse(String(init.body)) : undefined });
    const key = `${method} ${path}`;
    const code = status[key] ?? 200;
    if (code instanceof Error) throw code;
    return new Response(JSON.stringify(bodies[key] ?? {}), { status: code });
  });
  return requests;
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

beforeEach(() => {
  vi.unstubAllGlobals();
  set_id_token_source(null);
  appStore.setState(initial_state());
});

describe("toggleRecording", () => {
  it("start, then stop pastes with autoInject and adds nothing itself", async () => {
    const calls = stand_in_bridge({ stop_recording: "hello there" });
    await appStore.getState().toggleRecording();
    expect(appStore.getState().isRecording).toBe(true);
    await appStore.getState().toggleRecording();
    expect(calls.map(([c]) => c)).toEqual(["start_recording", "stop_recording", "inject_text"]);
    expect(calls[2]![1]).toEqual({ text: "hello there" });
    expect(appStore.getState()).toMatchObject({ isRecording: false, partialText: "", transcriptions: [] });
  });

  it.each([
    ["autoInject off", { autoInject: false }, "text"],
    ["an empty final text", {}, ""],
  ])("does not paste with %s", async (_, settings, text) => {
    const calls = stand_in_bridge({ stop_recording: text });
    appStore.setState({ isRecording: true, settings: { ...appStore.getState().settings, ...settings } });
    await appStore.getState().toggleRecording();
    expect(calls.map(([c]) => c)).toEqual(["stop_recording"]);
  });

  it("does nothing in command mode and logs a failed start", async () => {
    const calls = stand_in_bridge({ start_recording: new Error("Still processing previous recording") });
    appStore.setState({ isCommandMode: true });
    await appStore.getState().toggleRecording();
    expect(calls).toEqual([]);

    appStore.setState({ isCommandMode: false, partialText: "stale" });
    const log = vi.spyOn(console, "error").mockImplementation(() => {});
    await appStore.getState().toggleRecording();
    expect(log).toHaveBeenCalledWith("Recording error:", "Still processing previous recording");
    expect(appStore.getState()).toMatchObject({ isRecording: false, partialText: "" });
  });
});

describe("checkServerHealth", () => {
  it("sends nothing back when the service's config matches the page's", async () => {
    stand_in_bridge();
    const requests = stand_in_cloud({}, { "GET /config": { stt_provider: "local", llm_provider: "groq" } });
    appStore.getState().updateSettings({ sttProvider: "local" });
    await flush();
    await appStore.getState().checkServerHealth();
    await flush();
    expect(requests.filter((r) => r.method === "PATCH")).toHaveLength(1);
    expect(appStore.getState().settings.sttProvider).toBe("local");
  });


  it("when connected: resends a differing config, hands over the vocabulary and loads history into an empty list", async () => {
    const calls = stand_in_bridge({
      load_history: [
        { id: "h2", text: "newer", timestamp: "1700000002000" },
        { id: "h1", text: "older", timestamp: "1700000001000" },
      ],
    });
    const requests = stand_in_cloud(
      {},
      {
        "GET /dictionary": { terms: { a: "Zed" }, effective_terms: { a: "Zed", b: "Alpha" } },
        "GET /config": { stt_provider: "openai", llm_provider: "mistral" },
      },
    );
    await appStore.getState().checkServerHealth();
    await flush();
    const state = appStore.getState();
    expect(state.serverConnected).toBe(true);
    expect(state.settings).toMatchObject({ sttProvider: "groq", llmProvider: "groq", language: "" });
    expect(requests.filter((r) => r.method === "PATCH").map((r) => r.body)).toEqual([
      { stt_provider: "groq", llm_provider: "groq", language: "" },
    ]);
    expect(calls.map(([c]) => c)).not.toContain("update_settings");
    expect(calls).toContainEqual(["set_vocabulary", { terms: "Vocabulary: Alpha, Zed." }]);
    expect(state.transcriptions.map((t) => t.id)).toEqual(["h2", "h1"]);
  });

  it.each([
    ["an error status", { "GET /health": 503 }],
    ["no connection", { "GET /health": new TypeError("Failed to fetch") }],
  ])("counts %s as disconnected and still loads history", async (_, status) => {
    const calls = stand_in_bridge({ load_history: [] });
    const requests = stand_in_cloud(status);
    appStore.setState({ serverConnected: true });
    await appStore.getState().checkServerHealth();
    expect(appStore.getState().serverConnected).toBe(false);
    expect(requests.map((r) => r.path)).toEqual(["/health"]);
    expect(calls.map(([c]) => c)).toEqual(["load_history"]);
    // again on the next check, as long as the list stays empty
    await appStore.getState().checkServerHealth();
    expect(calls.map(([c]) => c)).toEqual(["load_history", "load_history"]);
  });

  it("does not load history once the list has items", async () => {
    const calls = stand_in_bridge();
    stand_in_cloud({ "GET /health": 500 });
    appStore.getState().addTranscription("one");
    await appStore.getState().checkServerHealth();
    expect(calls.map(([c]) => c)).toEqual(["save_history_entry"]);
  });
});

describe("transcriptions", () => {
  it("puts new items first, saves each, and keeps at most 500", () => {
    const calls = stand_in_bridge();
    for (let i = 0; i < 501; i++) appStore.getState().addTranscription(`t${i}`);
    const list = appStore.getState().transcriptions;
    expect(list).toHaveLength(500);
    expect(list[0]!.text).toBe("t500");
    expect(list[499]!.text).toBe("t1");
    expect(new Set(list.map((t) => t.id)).size).toBe(500);
    expect(calls.filter(([c]) => c === "save_history_entry")).toHaveLength(501);
    appStore.getState().clearTranscriptions();
    expect(appStore.getState().transcriptions).toEqual([]);
    expect(calls.at(-1)).toEqual(["clear_history", undefined]);
  });
});

describe("updateSettings", () => {
  it("sends the three config fields for a language change, even to automatic detection", async () => {
    stand_in_bridge();
    const requests = stand_in_cloud();
    appStore.getState().updateSettings({ language: "" });
    await flush();
    expect(requests).toHaveLength(1);
    expect(requests[0]).toMatchObject({ method: "PATCH", path: "/config", body: { stt_provider: "groq", llm_provider: "groq", language: "" } });
  });

  it.each([
    [{ translateTargetLanguage: "German" }, { translate_target_language: "German" }, 0],
    [{ rewriteStyle: "concise", translateSourceLanguage: "" }, { translate_source_language: "", rewrite_style: "concise" }, 0],
    [{ autoInject: false }, { auto_inject: false }, 0],
    [{ soundEnabled: false, indicatorEnabled: false }, { sound_enabled: false, indicator_enabled: false }, 0],
    [{ language: "de" }, { language: "de" }, 1],
    [{ sttProvider: "local" }, { stt_provider: "local" }, 1],
  ] as const)("keeps %j in settings.json as only %j", async (changes, updates, patches) => {
    const calls = stand_in_bridge();
    const requests = stand_in_cloud();
    appStore.getState().updateSettings(changes);
    await flush();
    expect(calls).toEqual([["update_settings", { updates }]]);
    expect(requests.filter((r) => r.method === "PATCH")).toHaveLength(patches);
    expect(appStore.getState().settings).toMatchObject(changes);
  });

  it("logs a sync that cannot reach the service", async () => {
    stand_in_bridge();
    stand_in_cloud({ "PATCH /config": new TypeError("Failed to fetch") });
    const log = vi.spyOn(console, "error").mockImplementation(() => {});
    appStore.getState().updateSettings({ sttProvider: "local" });
    await flush();
    expect(log).toHaveBeenCalledWith("Failed to sync settings:", expect.any(TypeError));
  });
});

describe("loadSettingsFromCore", () => {
  const STORED = {
    dictate_shortcut: "hold:ctrl+alt",
    stt_provider: "local",
    llm_provider: "groq",
    language: "de",
    auto_inject: false,
    sound_enabled: false,
    indicator_enabled: false,
    translate_source_language: "lt",
    translate_target_language: "French",
    rewrite_style: "friendly",
  };

  it("shows what settings.json holds, and saves nothing back", async () => {
    const calls = stand_in_bridge({ get_settings: STORED });
    await appStore.getState().loadSettingsFromCore();
    expect(appStore.getState().settings).toEqual({
      sttProvider: "local",
      llmProvider: "groq",
      language: "de",
      autoInject: false,
      soundEnabled: false,
      indicatorEnabled: false,
      translateSourceLanguage: "lt",
      translateTargetLanguage: "French",
      rewriteStyle: "friendly",
    });
    expect(appStore.getState().dictateShortcut).toBe("hold:ctrl+alt");
    expect(calls).toEqual([["get_settings", undefined]]);
  });

  it.each([
    ["a failed call", new Error("no shell")],
    ["fields of the wrong type", { ...STORED, language: null, sound_enabled: "no", dictate_shortcut: 5 }],
  ])("keeps the page's values for %s", async (_, answer) => {
    stand_in_bridge({ get_settings: answer });
    await appStore.getState().loadSettingsFromCore();
    const { settings, dictateShortcut } = appStore.getState();
    expect(dictateShortcut).toBe("ctrl+shift+Space");
    expect(settings.language).toBe("");
    expect(settings.soundEnabled).toBe(true);
  });
});

describe("cloud requests", () => {
  it("carry the ID token as a bearer token only while signed in, and JSON only with a body", async () => {
    stand_in_bridge();
    const requests = stand_in_cloud();
    await appStore.getState().checkServerHealth();
    set_id_token_source(async () => "id-token-1");
    appStore.getState().updateSettings({ language: "de" });
    await flush();
    set_id_token_source(async () => {
      throw new Error("expired");
    });
    await appStore.getState().syncSettingsToServer();

    const health = requests[0]!;
    expect(health.headers.get("Authorization")).toBeNull();
    expect(health.headers.get("Content-Type")).toBeNull();
    const patch = requests.find((r) => r.method === "PATCH")!;
    expect(patch.headers.get("Authorization")).toBe("Bearer id-token-1");
    expect(patch.headers.get("Content-Type")).toBe("application/json");
    expect(requests.at(-1)!.headers.get("Authorization")).toBeNull();
  });
});
