// The screens with hostile content and keyboard use: long unbroken text, keyboard
// focus on hidden row actions, scroll positions between screens, every way out of a
// shortcut capture, and a profile store that does not answer.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Browser, Page } from "playwright-core";
import { calls_named, cloud_log, cloud_reset, cloud_state, launch, open_page, shot, sign_up, wait_for_call } from "./harness";

const URL_TEXT = `https://example.com/${"segment".repeat(25)}?query=${"q".repeat(60)}`;
const LONG_WORD = "Pneumonoultramicroscopicsilicovolcanoconiosis".repeat(5).slice(0, 200);

const HISTORY = Array.from({ length: 30 }, (_, i) => ({
  id: `h${i}`,
  text: i === 0 ? `${URL_TEXT} ${LONG_WORD}` : i === 1 ? LONG_WORD : `dictated line number ${i} with a few ordinary words`,
  timestamp: String(Date.UTC(2026, 0, 5, 9, 30) - i * 60_000),
}));

const ANSWERS = {
  is_recording: false,
  load_history: HISTORY,
  get_shortcuts: { dictate: "ctrl+shift+Space", command: "ctrl+shift+KeyE" },
  detect_conflicting_apps: [],
  "autostart.is_enabled": false,
};

const EMAIL = `screens-${Date.now()}@example.com`;
const PASSWORD = "secret-pass-2";

let browser: Browser;
let close: () => Promise<void>;
let page: Page;
let errors: string[];

beforeAll(async () => {
  await cloud_reset();
  await cloud_state({
    terms: { [LONG_WORD]: URL_TEXT, kuber: "Kubernetes" },
    snippets: { [LONG_WORD]: URL_TEXT, "my email": "me@example.com" },
  });
  ({ browser, close } = await launch());
  ({ page, errors } = await open_page(browser, "index.html", { width: 1080, height: 740 }, ANSWERS));
  await page.getByRole("heading", { name: "Welcome back" }).waitFor();
  await sign_up(page, EMAIL, PASSWORD);
});

afterAll(async () => {
  await close?.();
});

const open_screen = (name: string) => page.locator("aside").getByRole("button", { name, exact: true }).click();

// How each row of a list lies in the main area: whether anything runs past the
// area's right edge and whether an action button covers any of the row's text.
function row_layout(p: Page, testid: string) {
  return p.evaluate((id) => {
    const main = document.querySelector("main")!;
    const area = main.getBoundingClientRect();
    const rows = [...document.querySelectorAll(`[data-testid="${id}"]`)];
    return {
      area_overflow: main.scrollWidth - main.clientWidth,
      rows: rows.map((row) => {
        const buttons = [...row.querySelectorAll("button")].map((b) => b.getBoundingClientRect());
        const leaves = [...row.querySelectorAll("*")].filter(
          (e) => e.children.length === 0 && e.textContent!.trim() !== "" && !e.closest("button"),
        );
        const texts = leaves.map((e) => e.getBoundingClientRect());
        // a long text wrapped into a column a few letters wide is as unreadable as a cut one
        const squeezed = leaves.some((e) => e.textContent!.length > 40 && e.getBoundingClientRect().width < 200);
        const covered = buttons.some((b) =>
          texts.some((t) => b.left < t.right && t.left < b.right && b.top < t.bottom && t.top < b.bottom),
        );
        const right = Math.max(row.getBoundingClientRect().right, ...buttons.map((b) => b.right), ...texts.map((t) => t.right));
        return {
          past_edge: right > area.right + 0.5,
          covered,
          squeezed,
          buttons: buttons.length,
          inner_overflow: row.scrollWidth - row.clientWidth,
        };
      }),
    };
  }, testid);
}

describe.sequential("screens", () => {
  it.each([
    ["Home", "recent-row"],
    ["History", "history-row"],
    ["Dictionary", "dictionary-row"],
    ["Snippets", "snippet-row"],
  ])("%s wraps long unbroken text and keeps the row actions beside it", async (screen, testid) => {
    await open_screen(screen);
    const long_row = page.getByTestId(testid).filter({ hasText: LONG_WORD.slice(0, 40) }).first();
    await long_row.waitFor();
    await long_row.hover();
    const action = long_row.getByRole("button").first();
    await expect.poll(() => action.evaluate((b) => getComputedStyle(b).opacity)).toBe("1");
    const layout = await row_layout(page, testid);
    expect(layout.area_overflow).toBe(0);
    expect(layout.rows.length).toBeGreaterThan(0);
    for (const row of layout.rows) {
      expect(row).toMatchObject({ past_edge: false, covered: false, squeezed: false, inner_overflow: 0 });
      expect(row.buttons).toBeGreaterThan(0);
    }
    await shot(page, `long-text-${screen.toLowerCase()}`);
  });

  it("starts each newly opened screen at the top", async () => {
    await open_screen("History");
    await page.getByTestId("history-row").nth(29).scrollIntoViewIfNeeded();
    const scrolled = await page.locator("main").evaluate((m) => m.scrollTop);
    expect(scrolled).toBeGreaterThan(200);
    for (const screen of ["Home", "History"]) {
      await open_screen(screen);
      await page.getByRole("heading", { name: screen === "Home" ? "Welcome back" : "History" }).waitFor();
      expect(await page.locator("main").evaluate((m) => m.scrollTop)).toBe(0);
      await page.locator("main").evaluate((m) => (m.scrollTop = m.scrollHeight));
    }
    expect(await page.getByPlaceholder("Search transcriptions...").isVisible()).toBe(true);

    await open_screen("Settings");
    const tab_area = page.locator("main div.overflow-y-auto");
    await page.getByText("Push to Talk").waitFor();
    await tab_area.evaluate((a) => (a.scrollTop = a.scrollHeight));
    expect(await tab_area.evaluate((a) => a.scrollTop)).toBeGreaterThan(0);
    await page.getByRole("button", { name: "System", exact: true }).click();
    await page.getByRole("heading", { name: "System" }).waitFor();
    expect(await tab_area.evaluate((a) => a.scrollTop)).toBe(0);
  });

  it.each([
    ["Dictionary", "Correct spelling", "dictionary-row"],
    ["Snippets", "Insert this text", "snippet-row"],
  ])("shows %s's Remove when the keyboard focus reaches it", async (screen, field, testid) => {
    await open_screen(screen);
    await page.getByTestId(testid).first().waitFor();
    await page.mouse.move(1, 1);
    await page.getByPlaceholder(field).click();
    await page.keyboard.press("Tab"); // past the disabled Add button to the first row's Remove
    const focused = page.locator(":focus");
    expect(await focused.textContent()).toBe("Remove");
    await expect.poll(() => focused.evaluate((b) => getComputedStyle(b).opacity)).toBe("1");
    expect(await focused.evaluate((b) => getComputedStyle(b).outlineStyle)).toBe("solid");
    // the other rows' Remove stays hidden
    const hidden = page.getByTestId(testid).nth(1).getByRole("button", { name: "Remove" });
    expect(await hidden.evaluate((b) => getComputedStyle(b).opacity)).toBe("0");
    await shot(page, `focused-remove-${screen.toLowerCase()}`);
  });

  it("draws the drop-down lists in the dark colour scheme", async () => {
    await open_screen("Settings");
    const language = page.getByLabel("Language", { exact: true });
    await language.waitFor();
    const look = await language.evaluate((select) => {
      const style = getComputedStyle(select);
      const option = getComputedStyle(select.querySelector("option")!);
      return { scheme: style.colorScheme, color: style.color, option: [option.backgroundColor, option.color] };
    });
    expect(look).toEqual({ scheme: "dark", color: "rgb(255, 255, 255)", option: ["rgb(10, 10, 10)", "rgb(255, 255, 255)"] });
    await language.scrollIntoViewIfNeeded();
    await shot(page, "settings-drop-downs");
  });

  it("shows one focus ring on buttons, selects and inputs reached by the keyboard", async () => {
    const ring_of = async (locator: ReturnType<Page["locator"]>) => {
      await page.keyboard.press("Shift"); // a key, so that focus given next is keyboard focus
      return locator.evaluate((e) => {
        (e as HTMLElement).focus();
        const style = getComputedStyle(e);
        return [e.matches(":focus-visible"), style.outlineStyle, style.outlineWidth, style.outlineColor, style.outlineOffset];
      });
    };
    await open_screen("Settings");
    const button = await ring_of(page.getByTestId("shortcut-row-dictate").getByRole("button", { name: "Change shortcut" }));
    expect(button).toEqual([true, "solid", "2px", "rgb(34, 211, 238)", "1px"]);
    expect(await ring_of(page.getByLabel("Language", { exact: true }))).toEqual(button);
    await open_screen("History");
    await page.locator("main input").click();
    expect(await page.locator("main input").evaluate((e) => getComputedStyle(e).outlineColor)).toBe("rgb(34, 211, 238)");
    expect(await ring_of(page.locator("main input"))).toEqual(button);
  });

  it("leaves a capture by Escape, Tab and Shift+Tab, with the focus where the key sends it", async () => {
    await open_screen("Settings");
    const edit = (action: string) => page.getByTestId(`shortcut-row-${action}`).getByRole("button", { name: "Change shortcut" });
    for (const [key, from, to] of [["Escape", "dictate", "dictate"], ["Tab", "dictate", "command"], ["Shift+Tab", "command", "dictate"]]) {
      const before = (await calls_named(page, "resume_shortcuts")).length;
      await edit(from!).click();
      await page.getByTestId("capture-panel").waitFor();
      await page.keyboard.press(key!);
      await page.getByTestId("capture-panel").waitFor({ state: "detached" });
      expect(await edit(to!).evaluate((e) => e === document.activeElement)).toBe(true);
      expect((await calls_named(page, "resume_shortcuts")).length).toBe(before + 1);
    }
    expect(await calls_named(page, "change_shortcut")).toEqual([]);
  });

  it("ends a capture and resumes the shortcuts when Settings is left by a tab or the sidebar", async () => {
    const resumes = async () => (await calls_named(page, "resume_shortcuts")).length;
    const suspends = async () => (await calls_named(page, "suspend_shortcuts")).length;
    const start = async (action: string) => {
      await page.getByTestId(`shortcut-row-${action}`).getByRole("button", { name: "Change shortcut" }).click();
      await page.getByTestId("capture-panel").waitFor();
    };

    await open_screen("Settings");
    let before = await resumes();
    await start("dictate");
    await page.getByRole("button", { name: "Account", exact: true }).click();
    await expect.poll(resumes).toBe(before + 1);

    await page.getByRole("button", { name: "General", exact: true }).click();
    before = await resumes();
    await start("command");
    await open_screen("Home");
    await expect.poll(resumes).toBe(before + 1);

    // one row at a time: the second start ends the first and suspends nothing more
    await open_screen("Settings");
    const suspended = await suspends();
    before = await resumes();
    await start("dictate");
    await start("command");
    expect(await page.getByTestId("capture-panel").count()).toBe(1);
    await page.keyboard.down("Meta");
    await page.keyboard.press("KeyE");
    await page.keyboard.up("Meta");
    const changes = await wait_for_call(page, "change_shortcut");
    expect(changes.map((c) => c.args)).toEqual([{ action: "command", shortcutStr: "cmd+KeyE" }]);
    expect(await suspends()).toBe(suspended + 1);
    expect(await resumes()).toBe(before);
    await page.getByTestId("shortcut-row-command").getByText("Super", { exact: true }).waitFor();
  });

  it("adds and removes a dictionary word at once while the profile store does not answer", async () => {
    await open_screen("Dictionary");
    await page.getByTestId("dictionary-row").first().waitFor();
    await page.evaluate(() => (window.__documents_held = []));
    await page.getByPlaceholder("Misheard word").fill("quen drava");
    await page.getByPlaceholder("Correct spelling").fill("Quendrava");
    await page.getByRole("button", { name: "Add", exact: true }).click();
    await page.getByTestId("dictionary-row").filter({ hasText: "quen drava" }).waitFor();
    expect(await page.getByPlaceholder("Misheard word").inputValue()).toBe("");
    expect(await page.getByPlaceholder("Correct spelling").inputValue()).toBe("");
    expect((await cloud_log()).some((r) => r.method === "POST" && r.path === "/dictionary")).toBe(true);
    expect(await page.evaluate(() => window.__documents_held!.length)).toBe(1);

    // the held write goes on once the store answers
    await page.evaluate(() => {
      const held = window.__documents_held!;
      window.__documents_held = null;
      held.forEach((go) => go());
    });
    const profile_entry = () =>
      page.evaluate(() => {
        const docs = Object.values(window.__documents ?? {}) as { dictionary?: Record<string, string> }[];
        return docs.map((d) => d.dictionary?.["quen drava"] ?? null);
      });
    await expect.poll(profile_entry).toEqual(["Quendrava"]);

    await page.evaluate(() => (window.__documents_held = []));
    const row = page.getByTestId("dictionary-row").filter({ hasText: "quen drava" });
    await row.hover();
    await row.getByRole("button", { name: "Remove" }).click();
    await row.waitFor({ state: "detached" });
    expect(await page.evaluate(() => window.__documents_held!.length)).toBe(1);
    await page.evaluate(() => {
      const held = window.__documents_held!;
      window.__documents_held = null;
      held.forEach((go) => go());
    });
    await expect.poll(profile_entry).toEqual([null]);
  });

  it("raised no page errors", () => {
    expect(errors).toEqual([]);
  });
});

describe("signing out while the profile loads", () => {
  it("stays signed out when the profile arrives afterwards", async () => {
    const { page: second, context } = await open_page(browser, "index.html", { width: 1080, height: 740 }, ANSWERS);
    try {
      await second.getByRole("heading", { name: "Welcome back" }).waitFor();
      await second.evaluate(() => {
        localStorage.setItem("quendrava_onboarded", "true");
        window.__documents_held = [];
      });
      await second.getByPlaceholder("Email address").fill(EMAIL);
      await second.getByPlaceholder("Password").fill(PASSWORD);
      await second.getByRole("button", { name: "Sign in" }).click();
      // the profile read hangs; the loading wait ends and the shell shows for the user
      await second.getByText("Total words").waitFor();
      await second.waitForFunction(() => window.__documents_held!.length > 0);
      await second.locator("aside").getByRole("button", { name: "Sign out" }).click();
      await second.getByPlaceholder("Email address").waitFor();

      await second.evaluate(() => {
        const held = window.__documents_held!;
        window.__documents_held = null;
        held.forEach((go) => go());
      });
      // let the released read answer and the page render what it does with it
      await second.evaluate(() => new Promise((done) => setTimeout(() => requestAnimationFrame(() => requestAnimationFrame(done)), 0)));
      expect(await second.getByPlaceholder("Email address").isVisible()).toBe(true);
      expect(await second.getByText("Total words").count()).toBe(0);
      expect(await second.evaluate(() => localStorage.getItem("quendrava_profile"))).toBeNull();
      expect((await calls_named(second, "set_auth_token")).at(-1)!.args).toEqual({ token: "" });
    } finally {
      await context.close();
    }
  });
});
