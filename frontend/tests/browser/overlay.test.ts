import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Browser, Page } from "playwright-core";
import { calls_named, emit, launch, open_page, shot } from "./harness";

let browser: Browser;
let close: () => Promise<void>;

beforeAll(async () => {
  ({ browser, close } = await launch());
});
afterAll(async () => {
  await close?.();
});

const VIEW = { width: 160, height: 34 };

const pill = (page: Page) =>
  page.evaluate(() => {
    const el = document.querySelector(".pill") as HTMLElement | null;
    if (!el) return null;
    const style = getComputedStyle(el);
    const bars = [...el.querySelectorAll<HTMLElement>(".bar")];
    const spinner = el.querySelector<HTMLElement>(".spinner");
    const check = el.querySelector("polyline");
    const content = el.querySelector<HTMLElement>(".content")!;
    const inside = el.getBoundingClientRect();
    const drawn = [...content.children].map((child) => child.getBoundingClientRect());
    return {
      phase: el.dataset.phase,
      size: [el.offsetWidth, el.offsetHeight],
      background: style.backgroundColor,
      radius: style.borderRadius,
      bars: bars.map((b) => parseFloat(b.style.height)),
      bar_fill: bars[0]?.style.background ?? null,
      spinner: spinner ? getComputedStyle(spinner).borderTopColor : null,
      check: check ? check.parentElement!.getAttribute("stroke") : null,
      refused: el.dataset.refused !== undefined,
      busy: el.querySelector(".busy")?.textContent ?? null,
      border: style.borderTopColor,
      dimmed: content.firstElementChild && !content.firstElementChild.matches(".busy") ? getComputedStyle(content.firstElementChild).opacity : null,
      shaking: content.getAnimations().some((a) => a.id === "refused-shake" && a.playState === "running"),
      fits: drawn.every((r) => r.left >= inside.left && r.right <= inside.right && r.top >= inside.top && r.bottom <= inside.bottom),
    };
  });

describe("indicator overlay", () => {
  it("goes idle, recording, processing, done and idle again with the core's events", async () => {
    const { page, context, outside, errors } = await open_page(browser, "overlay.html", VIEW, {
      is_recording: false,
      get_audio_level: { __random: [0.5, 1] },
    });
    try {
      await page.waitForFunction(() => (window as any).__calls.some((c: any) => c.command === "is_recording"));
      expect(await pill(page)).toBeNull();
      expect(await calls_named(page, "is_command_mode")).toEqual([]);
      await shot(page, "overlay-idle", { omitBackground: true });

      await emit(page, "recording-started");
      await page.locator(".pill[data-phase=recording]").waitFor();
      const first = (await pill(page))!;
      expect(first).toMatchObject({ size: [160, 34], background: "rgba(5, 5, 5, 0.88)", radius: "12px" });
      expect(first.bars).toHaveLength(24);
      expect(first.bar_fill).toContain("rgba(34, 211, 238, 0.4)");
      // bars are rewritten every frame and rise with the polled level
      await expect.poll(async () => Math.max(...(await pill(page))!.bars)).toBeGreaterThan(15);
      const a = (await pill(page))!.bars;
      await page.waitForTimeout(100);
      const b = (await pill(page))!.bars;
      expect(b).not.toEqual(a);
      for (const h of b) expect(h).toBeLessThanOrEqual(25);
      expect((await calls_named(page, "get_audio_level")).length).toBeGreaterThan(2);
      await shot(page, "overlay-recording", { omitBackground: true });

      await emit(page, "recording-stopped", "");
      await page.locator(".pill[data-phase=processing]").waitFor();
      expect((await pill(page))!.spinner).toBe("rgb(34, 211, 238)");
      const polls = (await calls_named(page, "get_audio_level")).length;
      await shot(page, "overlay-processing", { omitBackground: true });

      await emit(page, "transcription-result", "done text");
      await page.locator(".pill[data-phase=done]").waitFor();
      expect((await pill(page))!.check).toBe("#4ade80");
      await shot(page, "overlay-done", { omitBackground: true });
      const done_at = Date.now();
      await page.locator(".pill").waitFor({ state: "detached" });
      expect(Date.now() - done_at).toBeGreaterThanOrEqual(1000);
      expect((await calls_named(page, "get_audio_level")).length).toBe(polls);
      expect(outside).toEqual([]);
      expect(errors).toEqual([]);
    } finally {
      await context.close();
    }
  });

  it("starts in command-mode recording when opened while the core records, purple until done", async () => {
    const { page, context } = await open_page(browser, "overlay.html", VIEW, { is_recording: true, is_command_mode: true, get_audio_level: 0 });
    try {
      await page.locator(".pill[data-phase=recording]").waitFor();
      expect((await pill(page))!.bar_fill).toContain("rgba(168, 85, 247, 0.4)");
      // at silence the bars ripple between 3 and 6 px
      await page.waitForTimeout(100);
      for (const h of (await pill(page))!.bars) {
        expect(h).toBeGreaterThanOrEqual(3);
        expect(h).toBeLessThanOrEqual(6);
      }
      await shot(page, "overlay-command-recording", { omitBackground: true });
      await emit(page, "recording-stopped", "");
      expect((await pill(page))!.spinner).toBe("rgb(168, 85, 247)");
      await shot(page, "overlay-command-processing", { omitBackground: true });
      await emit(page, "command-mode-completed", "new text");
      expect((await pill(page))!.check).toBe("#4ade80");
      await emit(page, "command-mode-error", "No instruction heard");
      expect(await pill(page)).toBeNull();
      // Nothing selected at a command press: nothing was recorded, and the pill says why for a moment.
      await emit(page, "command-mode-error", "No text selected");
      expect((await pill(page))!.busy).toBe("Nothing selected");
      await page.locator(".pill").waitFor({ state: "detached" });
    } finally {
      await context.close();
    }
  });

  it("shows a refused press as Busy over processing and recording for 1.2 s, shaking unless motion is reduced", async () => {
    const { page, context, errors } = await open_page(browser, "overlay.html", VIEW, { is_recording: false, get_audio_level: { __random: [0.3, 0.6] } });
    const refused_pill = page.locator(".pill[data-refused]");
    const shake_ended = () => page.waitForFunction(() => !document.querySelector(".content")!.getAnimations().some((a) => a.id === "refused-shake"));
    try {
      await page.waitForFunction(() => (window as any).__calls.some((c: any) => c.command === "is_recording"));
      await emit(page, "recording-started");
      await emit(page, "recording-stopped", "");
      await page.locator(".pill[data-phase=processing]").waitFor();
      expect(await pill(page)).toMatchObject({ refused: false, busy: null, border: "rgba(255, 255, 255, 0.06)", dimmed: "1" });

      await emit(page, "recording-refused", "Still processing previous recording");
      const refused_at = Date.now();
      await refused_pill.waitFor();
      expect(await pill(page)).toMatchObject({
        phase: "processing",
        size: [160, 34],
        busy: "Busy",
        spinner: "rgb(251, 191, 36)",
        border: "rgba(251, 191, 36, 0.55)",
        dimmed: "0.45",
        shaking: true,
        fits: true,
      });
      await shake_ended();
      await shot(page, "overlay-refused-processing", { omitBackground: true });
      await refused_pill.waitFor({ state: "detached" });
      expect(Date.now() - refused_at).toBeGreaterThanOrEqual(1000);
      expect(await pill(page)).toMatchObject({ phase: "processing", busy: null, spinner: "rgb(34, 211, 238)", border: "rgba(255, 255, 255, 0.06)", dimmed: "1" });

      // the command hotkey while command mode runs: the bars keep moving, tinted and dimmed
      await emit(page, "command-mode-started", "selected");
      await page.locator(".pill[data-phase=recording]").waitFor();
      await page.emulateMedia({ reducedMotion: "reduce" });
      await emit(page, "recording-refused", "Command mode active");
      await refused_pill.waitFor();
      const refused = (await pill(page))!;
      expect(refused).toMatchObject({ busy: "Busy", dimmed: "0.45", shaking: false, fits: true });
      expect(refused.bar_fill).toContain("rgba(251, 191, 36, 0.4)");
      await expect.poll(async () => (await pill(page))!.bars).not.toEqual(refused.bars);
      await shot(page, "overlay-refused-command-recording", { omitBackground: true });
      await refused_pill.waitFor({ state: "detached" });
      expect((await pill(page))!.bar_fill).toContain("rgba(168, 85, 247, 0.4)");
      expect(errors).toEqual([]);
    } finally {
      await context.close();
    }
  });
});
