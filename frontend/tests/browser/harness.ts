// Drives Debian's chromium with playwright-core against the test build, with a
// stand-in for the desktop shell's bridge injected before the page scripts.
import { chromium, type Browser, type Page } from "playwright-core";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { inject } from "vitest";

export const SHOTS = "/tmp/quendrava-shots";

export interface Recorded {
  kind: "invoke" | "service";
  command: string;
  args: Record<string, unknown> | null;
  at: number;
}

export async function launch(): Promise<{ browser: Browser; close: () => Promise<void> }> {
  mkdirSync(SHOTS, { recursive: true });
  // playwright gives each launch a fresh --user-data-dir of its own (it refuses one passed in)
  const browser = await chromium.launch({
    executablePath: "/usr/bin/chromium",
    args: [
      "--headless",
      "--no-sandbox",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--use-fake-ui-for-media-stream",
      "--use-fake-device-for-media-stream",
    ],
  });
  return {
    browser,
    close: () => browser.close(),
  };
}

// Answers by command name (services as "service.operation"). {__error} rejects with
// that text, {__random: [lo, hi]} answers a fresh number each call.
export type Answers = Record<string, unknown>;

function stand_in_bridge(answers: Answers) {
  const listeners: Record<string, ((payload: unknown) => void)[]> = {};
  const w = window as unknown as Record<string, unknown>;
  const calls: unknown[] = [];
  w.__calls = calls;
  w.__answers = answers;
  w.__emit = (name: string, payload: unknown) => (listeners[name] ?? []).slice().forEach((h) => h(payload));
  const answer = (key: string) => {
    const a = (w.__answers as Answers)[key] as { __error?: string; __random?: [number, number] } | undefined;
    if (a && typeof a === "object" && "__error" in a) return Promise.reject(a.__error);
    if (a && typeof a === "object" && "__random" in a) return Promise.resolve(a.__random![0] + Math.random() * (a.__random![1] - a.__random![0]));
    return Promise.resolve(a === undefined ? null : a);
  };
  w.quendrava = {
    invoke(command: string, args?: Record<string, unknown>) {
      calls.push({ kind: "invoke", command, args: args ?? null, at: performance.now() });
      return answer(command);
    },
    listen(name: string, handler: (payload: unknown) => void) {
      (listeners[name] ??= []).push(handler);
      return () => (listeners[name] = listeners[name]!.filter((h) => h !== handler));
    },
    service(name: string, operation: string, args?: Record<string, unknown>) {
      calls.push({ kind: "service", command: `${name}.${operation}`, args: args ?? null, at: performance.now() });
      return answer(`${name}.${operation}`);
    },
  };
}

export async function open_page(browser: Browser, file: string, viewport: { width: number; height: number }, answers: Answers) {
  const context = await browser.newContext({ viewport, permissions: ["clipboard-read", "clipboard-write"] });
  context.setDefaultTimeout(8000);
  const page = await context.newPage();
  // Nothing may leave the machine: every request off 127.0.0.1 fails the test.
  const outside: string[] = [];
  await context.route("**/*", (route) => {
    const url = new URL(route.request().url());
    if (url.hostname === "127.0.0.1" || url.protocol === "data:") return route.continue();
    outside.push(url.href);
    return route.abort();
  });
  await page.addInitScript(stand_in_bridge, answers);
  const errors: string[] = [];
  page.on("pageerror", (error) => errors.push(String(error)));
  await page.goto(`${inject("pages_url")}/${file}`);
  return { page, context, outside, errors };
}

export const calls = (page: Page): Promise<Recorded[]> => page.evaluate(() => (window as unknown as { __calls: Recorded[] }).__calls);

export async function calls_named(page: Page, command: string): Promise<Recorded[]> {
  return (await calls(page)).filter((c) => c.command === command);
}

export async function wait_for_call(page: Page, command: string, count = 1): Promise<Recorded[]> {
  await page.waitForFunction(
    ([name, n]) => (window as unknown as { __calls: Recorded[] }).__calls.filter((c) => c.command === name).length >= (n as number),
    [command, count] as const,
  );
  return calls_named(page, command);
}

export const emit = (page: Page, name: string, payload: unknown = null) =>
  page.evaluate(([n, p]) => (window as unknown as { __emit: (n: string, p: unknown) => void }).__emit(n as string, p), [name, payload] as const);

export const set_answers = (page: Page, answers: Answers) =>
  page.evaluate((a) => Object.assign((window as unknown as { __answers: Answers }).__answers, a), answers);

export interface CloudRequest {
  method: string;
  path: string;
  authorization: string | null;
  body: unknown;
}

export async function cloud_log(): Promise<CloudRequest[]> {
  return (await fetch(`${inject("cloud_url")}/__log`)).json() as Promise<CloudRequest[]>;
}

export async function cloud_state(state: Record<string, unknown>): Promise<void> {
  await fetch(`${inject("cloud_url")}/__state`, { method: "POST", body: JSON.stringify(state) });
}

export const cloud_reset = () => fetch(`${inject("cloud_url")}/__reset`);

export const shot = (page: Page, name: string, options: { omitBackground?: boolean } = {}) =>
  page.screenshot({ path: join(SHOTS, `${name}.png`), ...options });

// Signs a new account up through the sign-in screen, past the onboarding, into the shell.
export async function sign_up(page: Page, email: string, password: string): Promise<void> {
  await page.evaluate(() => localStorage.setItem("quendrava_onboarded", "true"));
  await page.getByRole("button", { name: "Sign up" }).click();
  await page.getByPlaceholder("Full name").fill("Test Person");
  await page.getByPlaceholder("Email address").fill(email);
  await page.getByPlaceholder("Password").fill(password);
  await page.getByRole("button", { name: "Create account" }).click();
  await page.getByText("Total words").waitFor();
}
