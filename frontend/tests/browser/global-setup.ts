// Starts what the browser tests talk to, all on 127.0.0.1: the Firebase Auth
// emulator, a stand-in for the cloud service, and a static server for a test build
// of the pages that points at both.
import { createServer, type IncomingMessage, type Server, type ServerResponse } from "node:http";
import { createRequire } from "node:module";
import { readFile } from "node:fs/promises";
import { extname, join, normalize } from "node:path";
import { fileURLToPath } from "node:url";
import type { AddressInfo } from "node:net";
import type { TestProject } from "vitest/node";

const FRONTEND = fileURLToPath(new URL("../..", import.meta.url));
const TEST_DIST = join(FRONTEND, "dist-test");

declare module "vitest" {
  export interface ProvidedContext {
    pages_url: string;
    cloud_url: string;
    auth_emulator: string;
  }
}

async function free_port(): Promise<number> {
  const probe = createServer();
  await new Promise<void>((resolve) => probe.listen(0, "127.0.0.1", resolve));
  const { port } = probe.address() as AddressInfo;
  await new Promise((resolve) => probe.close(resolve));
  return port;
}

function listen(server: Server): Promise<number> {
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve((server.address() as AddressInfo).port)));
}

// The cloud stand-in: answers the page-side API from a small in-memory state and
// records every request; /__log and /__state let the tests read and steer it.
function cloud_stand_in(): Server {
  type Logged = { method: string; path: string; authorization: string | null; body: unknown };
  const initial = () => ({
    healthy: true,
    terms: { kuber: "Kubernetes" } as Record<string, string>,
    active_packs: [] as string[],
    snippets: { "my email": "me@example.com" } as Record<string, string>,
    config: { stt_provider: "groq", llm_provider: "groq", processing_enabled: true } as Record<string, unknown>,
  });
  let state = initial();
  let log: Logged[] = [];
  const packs = [
    { id: "medical", name: "Medical", description: "Clinical terms and drug names", icon: "stethoscope", term_count: 1200 },
    { id: "code", name: "Software", description: "Languages, frameworks and tools", icon: "code", term_count: 800 },
  ];
  const send = (res: ServerResponse, status: number, body: unknown) => {
    res.writeHead(status, { "Content-Type": "application/json" });
    res.end(JSON.stringify(body));
  };
  return createServer(async (req: IncomingMessage, res: ServerResponse) => {
    res.setHeader("Access-Control-Allow-Origin", "*");
    res.setHeader("Access-Control-Allow-Methods", "GET, POST, PUT, PATCH, DELETE, OPTIONS");
    res.setHeader("Access-Control-Allow-Headers", "Content-Type, Authorization");
    if (req.method === "OPTIONS") return void res.writeHead(204).end();
    const chunks: Buffer[] = [];
    for await (const chunk of req) chunks.push(chunk as Buffer);
    const text = Buffer.concat(chunks).toString("utf8");
    const body = text ? JSON.parse(text) : undefined;
    const url = new URL(req.url ?? "/", "http://127.0.0.1");
    const path = url.pathname;
    const route = `${req.method} ${path}`;

    if (path === "/__log") return send(res, 200, log);
    if (path === "/__reset") {
      state = initial();
      log = [];
      return send(res, 200, {});
    }
    if (path === "/__state") {
      Object.assign(state, body);
      return send(res, 200, state);
    }
    log.push({ method: req.method ?? "", path: decodeURI(req.url ?? ""), authorization: req.headers.authorization ?? null, body });
    if (!state.healthy) return send(res, 503, { error: "down" });
    if (route === "GET /health") return send(res, 200, { status: "ok" });
    if (route === "GET /config") return send(res, 200, state.config);
    if (route === "PATCH /config") return send(res, 200, Object.assign(state.config, body));
    if (route === "GET /dictionary") return send(res, 200, { terms: state.terms, effective_terms: state.terms, active_packs: state.active_packs });
    if (route === "POST /dictionary") {
      state.terms[body.wrong] = body.correct;
      return send(res, 200, {});
    }
    if (req.method === "DELETE" && path.startsWith("/dictionary/")) {
      delete state.terms[decodeURIComponent(path.slice("/dictionary/".length))];
      return send(res, 200, {});
    }
    if (route === "PUT /dictionary/sync") {
      state.terms = body.terms;
      return send(res, 200, {});
    }
    if (route === "GET /packs") return send(res, 200, { packs });
    if (route === "POST /packs/activate") {
      state.active_packs = body.pack_ids;
      return send(res, 200, {});
    }
    if (route === "GET /snippets") return send(res, 200, { snippets: state.snippets });
    if (route === "POST /snippets") {
      state.snippets[body.trigger] = body.expansion;
      return send(res, 200, {});
    }
    if (req.method === "DELETE" && path.startsWith("/snippets/")) {
      delete state.snippets[decodeURIComponent(path.slice("/snippets/".length))];
      return send(res, 200, {});
    }
    if (route === "POST /transform") return send(res, 200, { text: `Polished: ${body.text}`, processing_time_ms: 5 });
    send(res, 404, { error: "not found" });
  });
}

const MEDIA_TYPES: Record<string, string> = {
  ".html": "text/html",
  ".js": "text/javascript",
  ".css": "text/css",
  ".png": "image/png",
};

function static_server(root: string): Server {
  return createServer(async (req, res) => {
    const path = new URL(req.url ?? "/", "http://127.0.0.1").pathname;
    const file = normalize(join(root, path === "/" ? "index.html" : path));
    try {
      if (!file.startsWith(root)) throw new Error("outside");
      const bytes = await readFile(file);
      res.writeHead(200, { "Content-Type": MEDIA_TYPES[extname(file)] ?? "application/octet-stream" });
      res.end(bytes);
    } catch {
      res.writeHead(404).end();
    }
  });
}

export default async function setup(project: TestProject) {
  process.env.CI ??= "true"; // keeps firebase-tools from looking for news online
  const require = createRequire(import.meta.url);
  const { AuthEmulator } = require("firebase-tools/lib/emulator/auth/index.js");
  const auth_port = await free_port();
  const emulator = new AuthEmulator({ host: "127.0.0.1", port: auth_port, projectId: "demo-quendrava", singleProjectMode: 0 });
  await emulator.start();

  const cloud = cloud_stand_in();
  const cloud_port = await listen(cloud);

  process.env.API_BASE_URL = `http://127.0.0.1:${cloud_port}`;
  process.env.FIREBASE_PROJECT_ID = "demo-quendrava";
  process.env.QUENDRAVA_AUTH_EMULATOR = `127.0.0.1:${auth_port}`;
  const { build } = await import("vite");
  await build({
    configFile: join(FRONTEND, "vite.config.ts"),
    logLevel: "warn",
    build: { outDir: TEST_DIST },
    resolve: {
      alias: [{ find: /^\.\/firestore-documents$/, replacement: join(FRONTEND, "tests/browser/stand-in-documents.ts") }],
    },
  });

  const pages = static_server(TEST_DIST);
  const pages_port = await listen(pages);

  project.provide("pages_url", `http://127.0.0.1:${pages_port}`);
  project.provide("cloud_url", `http://127.0.0.1:${cloud_port}`);
  project.provide("auth_emulator", `http://127.0.0.1:${auth_port}`);

  return async () => {
    await new Promise((resolve) => pages.close(resolve));
    cloud.closeAllConnections();
    await new Promise((resolve) => cloud.close(resolve));
    await emulator.stop();
  };
}
