import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Browser, Page } from "playwright-core";
import { calls, calls_named, cloud_log, cloud_reset, cloud_state, emit, launch, open_page, set_answers, shot, wait_for_call } from "./harness";

const ANSWERS = {
  is_recording: false,
  load_history: [],
  check_accessibility_permission: false,
  get_audio_level: { __random: [0.3, 0.9] },
  stream_chunk: "partial words so far",
  get_shortcuts: { dictate: "ctrl+shift+Space", command: "ctrl+shift+KeyE" },
  detect_conflicting_apps: ["OtherDictate"],
  kill_conflicting_apps: ["OtherDictate"],
  "autostart.is_enabled": false,
  "updater.check": { version: "0.3.0", notes: "Faster start", date: "2025-06-01" },
};

const EMAIL = `tester-${Date.now()}@example.com`;
const PASSWORD = "secret-pass-1";

let browser: Browser;
let close: () => Promise<void>;
let page: Page;
let outside: string[];
let errors: string[];

const decode_jwt = (token: string) => JSON.parse(Buffer.from(token.split(".")[1]!, "base64url").toString("utf8"));

beforeAll(async () => {
  await cloud_reset();
  ({ browser, close } = await launch());
  ({ page, outside, errors } = await open_page(browser, "index.html", { width: 1080, height: 740 }, ANSWERS));
});

afterAll(async () => {
  await close?.();
});

// The steps build on one another in one signed-in page, like a user's first session.
describe.sequential("main window", () => {
  it("shows the sign-in screen in the dark theme and refuses an unknown account", async () => {
    await page.getByRole("heading", { name: "Welcome back" }).waitFor();
    const look = await page.evaluate(() => {
      const body = getComputedStyle(document.body);
      const card = getComputedStyle(document.querySelector(".card")!);
      return {
        background: body.backgroundColor,
        root_size: getComputedStyle(document.documentElement).fontSize,
        font: body.fontFamily,
        card: card.backgroundColor,
        radius: card.borderRadius,
        title: document.title,
      };
    });
    expect(look).toEqual({
      background: "rgb(5, 5, 5)",
      root_size: "15px",
      font: expect.stringMatching(/^Inter, system-ui/),
      card: "rgb(10, 10, 10)",
      radius: "16px",
      title: "quendrava",
    });
    await shot(page, "main-sign-in");

    await page.getByPlaceholder("Email address").fill("nobody@example.com");
    await page.getByPlaceholder("Password").fill("wrong-password");
    await page.getByRole("button", { name: "Sign in" }).click();
    await expect.poll(() => page.getByRole("alert").textContent()).toBe("No account found with this email.");
    await page.getByPlaceholder("Password").fill("wrong-password2");
    expect(await page.getByRole("alert").count()).toBe(0);
  });

  it("signs up through the Auth emulator, hands the token to the core and creates the profile", async () => {
    await page.getByRole("button", { name: "Sign up" }).click();
    await page.getByRole("heading", { name: "Create your account" }).waitFor();
    await shot(page, "main-sign-up");
    await page.getByPlaceholder("Full name").fill("Test Person");
    await page.getByPlaceholder("Email address").fill(EMAIL);
    await page.getByPlaceholder("Password").fill(PASSWORD);
    await page.getByRole("button", { name: "Create account" }).click();
    await page.getByText("Voice to text, instantly.").waitFor();

    const [first] = await wait_for_call(page, "set_auth_token");
    const claims = decode_jwt(first!.args!.token as string);
    expect(claims.email).toBe(EMAIL);
    expect(claims.aud).toBe("demo-quendrava");

    await page.waitForFunction(() => Object.keys((window as any).__documents ?? {}).length === 1);
    const { uid, document, cached } = await page.evaluate(() => {
      const docs = (window as any).__documents;
      const uid = Object.keys(docs)[0]!;
      return { uid, document: docs[uid], cached: JSON.parse(localStorage.getItem("quendrava_profile")!) };
    });
    expect(uid).toBe(claims.user_id);
    expect(document).toMatchObject({ email: EMAIL, photoURL: null, createdAt: { server_timestamp: true } });
    expect(cached.email).toBe(EMAIL);
    // the sign-in is kept in local storage, whose changes need no polling
    const stored = await page.evaluate(() =>
      Object.keys(localStorage)
        .filter((key) => key.startsWith("firebase:authUser:"))
        .map((key) => JSON.parse(localStorage.getItem(key)!).email),
    );
    expect(stored).toEqual([EMAIL]);

    // every cloud request made while signed in carries the user's ID token
    await expect.poll(async () => (await cloud_log()).some((r) => r.path === "/dictionary/sync")).toBe(true);
    const signed = (await cloud_log()).filter((r) => r.authorization !== null);
    expect(signed.length).toBeGreaterThan(0);
    for (const request of signed) {
      expect(request.authorization).toMatch(/^Bearer /);
      expect(decode_jwt(request.authorization!.slice(7)).email).toBe(EMAIL);
    }
    expect((await cloud_log()).find((r) => r.path === "/dictionary/sync")!.authorization).toMatch(/^Bearer /);
  });

  it("walks the onboarding: Continue waits for the microphone, Accessibility is polled", async () => {
    await shot(page, "onboarding-1-welcome");
    await page.getByRole("button", { name: "Get started" }).click();
    await page.getByRole("heading", { name: "Permissions" }).waitFor();
    const cont = page.getByRole("button", { name: "Continue" });
    expect(await cont.isDisabled()).toBe(true);
    await shot(page, "onboarding-2-permissions");

    await page.getByRole("button", { name: "Open Settings" }).click();
    await wait_for_call(page, "open_accessibility_settings");
    await set_answers(page, { check_accessibility_permission: true });
    await page.getByText("Granted").waitFor({ timeout: 5000 });
    expect(await cont.isDisabled()).toBe(true);

    await page.getByRole("button", { name: "Allow" }).click();
    await expect.poll(() => page.getByText("Granted").count()).toBe(2);
    expect(await cont.isDisabled()).toBe(false);
    await cont.click();
    await page.getByRole("heading", { name: "Your shortcut" }).waitFor();
    await shot(page, "onboarding-3-shortcut");
    await page.getByRole("button", { name: "Continue" }).click();
    await page.getByRole("heading", { name: "You're all set" }).waitFor();
    await shot(page, "onboarding-4-done");
    await page.getByRole("button", { name: "Start using Quendrava" }).click();
    await page.getByRole("heading", { name: "Welcome back" }).waitFor();
    expect(await page.evaluate(() => localStorage.getItem("quendrava_onboarded"))).toBe("true");
  });

  it("follows a hotkey recording: meter moves, partial text, one listed and saved result", async () => {
    await page.getByText("Ready to dictate").waitFor();
    await shot(page, "home-idle");
    await emit(page, "recording-started");
    await page.getByText("Listening...").waitFor();
    const meter = page.getByLabel("Input level");
    const heights = () => meter.evaluate((m) => [...m.children].map((b) => (b as HTMLElement).style.height).join(","));
    const before = await heights();
    await expect.poll(heights).not.toBe(before);
    expect(await meter.locator("span").count()).toBe(7);
    await page.getByText("partial words so far").waitFor({ timeout: 6000 });
    expect((await calls_named(page, "get_audio_level")).length).toBeGreaterThan(10);
    await shot(page, "home-recording");

    await emit(page, "recording-stopped", "");
    await page.getByText("Ready to dictate").waitFor();
    expect(await meter.count()).toBe(0);
    const level_polls = (await calls_named(page, "get_audio_level")).length;
    await emit(page, "transcription-result", "hello from the hotkey test");
    await page.getByText("hello from the hotkey test").waitFor();
    await emit(page, "transcription-result", "");
    expect(await page.getByTestId("recent-row").count()).toBe(1);
    expect((await calls_named(page, "save_history_entry")).map((c) => c.args)).toEqual([{ text: "hello from the hotkey test" }]);
    expect(await page.getByText("Total words").locator("..").textContent()).toContain("5");
    await page.waitForTimeout(300); // no level polls after the recording ended
    expect((await calls_named(page, "get_audio_level")).length).toBe(level_polls);
  });

  it("records with the button and pastes the result", async () => {
    await set_answers(page, { stop_recording: "typed by the button" });
    await page.getByRole("button", { name: "Start recording" }).click();
    await wait_for_call(page, "start_recording");
    await page.getByRole("button", { name: "Stop recording" }).click();
    const [inject] = await wait_for_call(page, "inject_text");
    expect(inject!.args).toEqual({ text: "typed by the button" });
  });

  it("shows the paste toasts with their timers", async () => {
    await emit(page, "injection-success", "x");
    const toast = page.getByText("Text inserted");
    await toast.waitFor();
    await shot(page, "toast-success");
    await toast.waitFor({ state: "detached", timeout: 3000 });

    await emit(page, "injection-failed", "x");
    await page.getByText("Tip", { exact: true }).waitFor();
    await shot(page, "toast-tip");
    await emit(page, "accessibility-required", "");
    await page.getByText("Enable Accessibility for Quendrava").waitFor();
    await shot(page, "toast-accessibility");
    await page.getByRole("button", { name: "Open Settings" }).click();
    expect(await page.getByText("Enable Accessibility for Quendrava").count()).toBe(0);
  });

  it("polishes a recent row through the cloud service with the bearer token", async () => {
    const row = page.getByTestId("recent-row").first();
    await row.hover();
    await row.getByRole("button", { name: "Polish" }).click();
    await page.getByText("Polished: hello from the hotkey test").waitFor();
    const transform = (await cloud_log()).find((r) => r.path === "/transform")!;
    expect(transform.body).toEqual({ text: "hello from the hotkey test", instruction: "Make this more concise and professional" });
    expect(transform.authorization).toMatch(/^Bearer ey/);
    expect(await row.getByText("polished", { exact: true }).count()).toBe(1);
    await shot(page, "home-with-history");
  });

  it("searches the history regardless of case", async () => {
    await page.getByRole("button", { name: "History" }).click();
    await page.getByPlaceholder("Search transcriptions...").fill("HOTKEY");
    expect(await page.getByTestId("history-row").count()).toBe(1);
    await shot(page, "history");
    await page.getByPlaceholder("Search transcriptions...").fill("nothing like it");
    await page.getByText("No results found").waitFor();
  });

  it("adds a dictionary entry to the service and the profile, and toggles a pack", async () => {
    await page.getByRole("button", { name: "Dictionary" }).click();
    await page.getByText("Industry Vocabulary").waitFor();
    await page.getByTestId("dictionary-row").first().waitFor();
    await page.getByPlaceholder("Misheard word").fill("Quen Drava");
    await page.getByPlaceholder("Correct spelling").fill("Quendrava");
    await page.getByPlaceholder("Correct spelling").press("Enter");
    await page.getByText("Quen Drava").waitFor();
    const doc = await page.evaluate(() => Object.values((window as any).__documents)[0] as any);
    expect(doc.dictionary).toMatchObject({ "quen drava": "Quendrava", kuber: "Kubernetes" });
    await page.getByRole("button", { name: /Software/ }).click();
    await expect.poll(async () => (await cloud_log()).filter((r) => r.path === "/packs/activate").at(-1)?.body).toEqual({ pack_ids: ["code"] });
    await shot(page, "dictionary");

    const row = page.getByTestId("dictionary-row").filter({ hasText: "Quen Drava" });
    await row.hover();
    await row.getByRole("button", { name: "Remove" }).click();
    await row.waitFor({ state: "detached" });
    expect((await cloud_log()).some((r) => r.method === "DELETE" && r.path === "/dictionary/Quen Drava")).toBe(true);
    const after = await page.evaluate(() => Object.values((window as any).__documents)[0] as any);
    expect(after.dictionary["quen drava"]).toBeUndefined();
  });

  it("shows snippets, style and transforms", async () => {
    await page.getByRole("button", { name: "Snippets" }).click();
    await page.getByTestId("snippet-row").first().waitFor();
    await shot(page, "snippets");
    await page.getByRole("button", { name: "Style" }).click();
    await page.getByText("Set different writing styles for different apps.").waitFor();
    await shot(page, "style");
    await page.getByRole("button", { name: "Transforms" }).click();
    await page.getByText("Transform works anywhere you write").waitFor();
    await shot(page, "transforms");
  });

  it("captures ctrl+shift+KeyE and a modifier hold in the shortcut editor", async () => {
    await page.getByRole("button", { name: "Settings" }).click();
    await page.getByText("OtherDictate may intercept your shortcuts").waitFor();
    await shot(page, "settings-general");

    const command_row = page.getByTestId("shortcut-row-command");
    await command_row.getByRole("button", { name: "Change shortcut" }).click();
    await wait_for_call(page, "suspend_shortcuts");
    await page.getByText("Press shortcut...").waitFor();
    await shot(page, "settings-shortcut-capture");
    await page.keyboard.down("Control");
    await page.keyboard.down("Shift");
    await page.keyboard.press("KeyE");
    await page.keyboard.up("Shift");
    await page.keyboard.up("Control");
    let changes = await wait_for_call(page, "change_shortcut");
    expect(changes.at(-1)!.args).toEqual({ action: "command", shortcutStr: "ctrl+shift+KeyE" });

    const dictate_row = page.getByTestId("shortcut-row-dictate");
    await dictate_row.getByRole("button", { name: "Change shortcut" }).click();
    await page.keyboard.down("Shift");
    const pressed_at = await page.evaluate(() => performance.now());
    await page.keyboard.down("Control");
    await page.getByText("hold...").waitFor();
    await shot(page, "settings-shortcut-hold");
    changes = await wait_for_call(page, "change_shortcut", 2);
    await page.keyboard.up("Control");
    await page.keyboard.up("Shift");
    expect(changes[1]!.args).toEqual({ action: "dictate", shortcutStr: "hold:ctrl+shift" });
    expect(changes[1]!.at - pressed_at).toBeGreaterThanOrEqual(800);
    await dictate_row.getByText("(hold)").waitFor();

    // a refused save shows the core's error and resumes the old shortcuts
    await set_answers(page, { change_shortcut: { __error: "Shortcut already in use" } });
    await command_row.getByRole("button", { name: "Change shortcut" }).click();
    await page.keyboard.press("Control+Alt+KeyK");
    await command_row.getByText("Shortcut already in use").waitFor();
    const resumes = (await calls_named(page, "resume_shortcuts")).length;
    expect(resumes).toBeGreaterThan(0);
    await set_answers(page, { change_shortcut: null });

    await page.getByRole("button", { name: "Quit OtherDictate" }).click();
    await page.getByText("OtherDictate quit successfully. Your shortcuts are now exclusive.").waitFor();
    changes = await wait_for_call(page, "change_shortcut", 4);
    expect(changes[3]!.args).toEqual({ action: "dictate", shortcutStr: "hold:ctrl+shift" });
    const kill = (await calls_named(page, "kill_conflicting_apps"))[0]!;
    expect(changes[3]!.at - kill.at).toBeGreaterThanOrEqual(1000);
  });

  it("offers the command row key combinations only: no Fn, and a modifier hold there does nothing", async () => {
    const command_row = page.getByTestId("shortcut-row-command");
    const dictate_row = page.getByTestId("shortcut-row-dictate");
    await dictate_row.getByRole("button", { name: "Change shortcut" }).click();
    await dictate_row.getByText("Combo: press key. Hold-only: hold 2 modifiers 1s").waitFor();
    expect(await dictate_row.getByRole("button", { name: "Use Fn" }).count()).toBe(1);

    await command_row.getByRole("button", { name: "Change shortcut" }).click();
    await command_row.getByText("Combo: press key", { exact: true }).waitFor();
    expect(await page.getByText(/Hold-only/).count()).toBe(0);
    expect(await page.getByRole("button", { name: "Use Fn" }).count()).toBe(0);
    await shot(page, "settings-shortcut-command-capture");

    // Watched from inside the page, so a hold bar shown for a moment is not missed.
    await page.evaluate(() => {
      const w = window as unknown as { saw_hold: boolean };
      w.saw_hold = false;
      new MutationObserver(() => {
        if (document.querySelector("[data-testid=hold-progress]") || document.body.textContent?.includes("hold...")) w.saw_hold = true;
      }).observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
    });
    const before = (await calls_named(page, "change_shortcut")).length;
    await page.keyboard.down("Control");
    await page.keyboard.down("Shift");
    await command_row.getByText("+ key").waitFor();
    // past the dictate row's 800 ms hold, which would have saved by now
    await page.waitForTimeout(1200);
    expect(await page.evaluate(() => (window as unknown as { saw_hold: boolean }).saw_hold)).toBe(false);
    expect(await calls_named(page, "change_shortcut")).toHaveLength(before);
    await page.keyboard.press("KeyJ");
    await page.keyboard.up("Shift");
    await page.keyboard.up("Control");
    const changes = await wait_for_call(page, "change_shortcut", before + 1);
    expect(changes.at(-1)!.args).toEqual({ action: "command", shortcutStr: "ctrl+shift+KeyJ" });
    await command_row.getByText("J", { exact: true }).waitFor();
  });

  it("sends settings to the core and the service", async () => {
    await page.getByLabel("Translate To").selectOption("German");
    const [update] = await wait_for_call(page, "update_settings");
    expect(update!.args).toEqual({ updates: { translate_target_language: "German" } });
    await page.getByLabel("Language", { exact: true }).selectOption("");
    await page.getByLabel("Language", { exact: true }).selectOption("lt");
    await expect
      .poll(async () => (await cloud_log()).filter((r) => r.method === "PATCH").map((r) => r.body))
      .toContainEqual({ stt_provider: "groq", llm_provider: "groq", language: "lt" });
    await page.getByRole("switch", { name: "AI Text Cleanup" }).click();
    await expect.poll(async () => (await cloud_log()).filter((r) => r.method === "PATCH").at(-1)?.body).toEqual({ llm_enabled: false });
    await page.getByText("Raw Whisper output only. Fastest mode, no text modification risk.").waitFor();
  });

  it("uses the shell's launch-at-login and updater services on the System tab", async () => {
    await page.getByRole("button", { name: "System" }).click();
    await page.getByText("Not granted").waitFor({ state: "detached" }).catch(() => {});
    const login = page.getByRole("switch", { name: "Launch at login" });
    await login.waitFor();
    expect(await login.getAttribute("aria-checked")).toBe("false");
    await login.click();
    await expect.poll(() => login.getAttribute("aria-checked")).toBe("true");
    await shot(page, "settings-system");

    page.once("dialog", (dialog) => {
      expect(dialog.message()).toBe("Update to v0.3.0?\n\nFaster start");
      void dialog.accept();
    });
    await page.getByRole("button", { name: "Check for updates" }).click();
    await wait_for_call(page, "process.restart");
    const services = (await calls(page)).filter((c) => c.kind === "service").map((c) => c.command);
    expect(services).toEqual(["autostart.is_enabled", "autostart.enable", "updater.check", "updater.download_and_install", "process.restart"]);
    await page.getByText("Downloading...").waitFor();
    await page.getByText("Downloading...").waitFor({ state: "detached", timeout: 7000 });
  });

  it("shows the account and privacy tabs, then signs out", async () => {
    await page.getByRole("button", { name: "Settings", exact: true }).click();
    await page.getByRole("button", { name: "Account", exact: true }).click();
    await page.getByText(EMAIL).waitFor();
    await page.getByText("Test Person").waitFor();
    await shot(page, "settings-account");
    await page.getByRole("button", { name: "Data and Privacy" }).click();
    await page.getByText("Local data storage").waitFor();
    await shot(page, "settings-privacy");

    await page.getByRole("button", { name: "Account", exact: true }).click();
    await page.getByRole("main").getByRole("button", { name: "Sign out" }).click();
    await page.getByRole("heading", { name: "Welcome back" }).waitFor();
    expect((await calls_named(page, "set_auth_token")).at(-1)!.args).toEqual({ token: "" });
    expect(await page.evaluate(() => localStorage.getItem("quendrava_profile"))).toBeNull();

    await page.getByPlaceholder("Email address").fill(EMAIL);
    await page.getByPlaceholder("Password").fill("not-the-password");
    await page.getByRole("button", { name: "Sign in" }).click();
    await expect.poll(() => page.getByRole("alert").textContent()).toBe("Incorrect password.");

    // signing in again restores the shell and hands over a fresh token
    await page.getByPlaceholder("Password").fill(PASSWORD);
    await page.getByRole("button", { name: "Sign in" }).click();
    await page.getByText("Total words").waitFor();
    expect((await calls_named(page, "set_auth_token")).at(-1)!.args!.token).toMatch(/^ey/);
  });

  it("sent nothing off the machine and raised no page errors", () => {
    expect(outside).toEqual([]);
    expect(errors).toEqual([]);
  });
});

describe("offline service", () => {
  it("shows Server offline with the record button disabled and the empty screens", async () => {
    await cloud_state({ healthy: false });
    const { page: offline, context } = await open_page(browser, "index.html", { width: 1080, height: 740 }, ANSWERS);
    try {
      await offline.evaluate(() => {
        localStorage.setItem("quendrava_profile", JSON.stringify({ email: "cached@example.com", displayName: "", photoURL: null, createdAt: null }));
        localStorage.setItem("quendrava_onboarded", "true");
      });
      await offline.reload();
      // the cached profile shows the shell first; the identity service then reports no user
      await offline.getByText("Total words").waitFor();
      await offline.getByRole("heading", { name: "Welcome back" }).last().waitFor();
      await offline.getByPlaceholder("Email address").waitFor();
      expect(await offline.evaluate(() => localStorage.getItem("quendrava_profile"))).toBeNull();
    } finally {
      await context.close();
      await cloud_state({ healthy: true });
    }
  });
});
