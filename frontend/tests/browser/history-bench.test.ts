// Figures, not a timed test: how long History takes to open with 500 entries
// and to answer a search, in chromium, printed as median and p95.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Browser, Page } from "playwright-core";
import { launch, open_page, sign_up } from "./harness";

const ENTRIES = 500;
const RUNS = 25;
const HISTORY = Array.from({ length: ENTRIES }, (_, i) => ({
  id: `b${i}`,
  text: `dictated line number ${i}: ${"a sentence of ordinary words that wraps now and then ".repeat(1 + (i % 4))}`,
  timestamp: String(Date.now() - i * 3_600_000),
}));

let browser: Browser;
let close: () => Promise<void>;
let page: Page;

beforeAll(async () => {
  ({ browser, close } = await launch());
  ({ page } = await open_page(browser, "index.html", { width: 1080, height: 740 }, {
    is_recording: false,
    load_history: HISTORY,
    get_shortcuts: { dictate: "ctrl+shift+Space", command: "ctrl+shift+KeyE" },
    detect_conflicting_apps: [],
    "autostart.is_enabled": false,
  }));
  await page.getByRole("heading", { name: "Welcome back" }).waitFor();
  await sign_up(page, `history-bench-${Date.now()}@example.com`, "secret-pass-3");
  await page.getByTestId("recent-row").first().waitFor();
});

afterAll(async () => {
  await close?.();
});

const figures = (label: string, values: number[]) => {
  const sorted = [...values].sort((a, b) => a - b);
  const at = (q: number) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))]!.toFixed(1);
  console.log(`[bench] ${label}: median ${at(0.5)} ms, p95 ${at(0.95)} ms (${values.length} runs)`);
};

describe("History with 500 entries", () => {
  it("opening and searching, timed from the click to the next painted frame", async () => {
    const { opens, searches, rendered } = await page.evaluate(async (runs) => {
      const button = (name: string) => [...document.querySelectorAll("aside button")].find((b) => b.textContent!.trim() === name) as HTMLElement;
      const painted = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
      const opens: number[] = [];
      for (let i = 0; i < runs; i++) {
        button("Home").click();
        await painted();
        const started = performance.now();
        button("History").click();
        while (!document.querySelector("[data-testid=history-row]")) await new Promise((resolve) => setTimeout(resolve, 0));
        await painted();
        opens.push(performance.now() - started);
      }
      const rendered = document.querySelectorAll("[data-testid=history-row]").length;
      const input = document.querySelector("input[placeholder='Search transcriptions...']") as HTMLInputElement;
      const searches: number[] = [];
      for (let i = 0; i < runs; i++) {
        const started = performance.now();
        input.value = i % 2 === 0 ? "line number 4" : "";
        input.dispatchEvent(new Event("input", { bubbles: true }));
        await painted();
        searches.push(performance.now() - started);
      }
      return { opens, searches, rendered };
    }, RUNS);
    figures("History opens", opens);
    figures("History search", searches);
    console.log(`[bench] rows rendered at opening: ${rendered} of ${ENTRIES}`);
    expect(rendered).toBeGreaterThan(0);
    expect(rendered).toBeLessThan(ENTRIES);
  });
});
