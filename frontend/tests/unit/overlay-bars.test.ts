import { describe, expect, it } from "vitest";
import { BAR_COUNT, bar_heights, make_bar_constants, phase_colour, smooth_step } from "../../overlay/bars";

const bars = make_bar_constants();

describe("bar heights", () => {
  it("ripples between 3 and 6 px at silence, with the bars out of step", () => {
    for (const t of [0, 0.37, 1.2, 5]) {
      const heights = bar_heights(t, 0, bars);
      expect(heights).toHaveLength(BAR_COUNT);
      for (const h of heights) {
        expect(h).toBeGreaterThanOrEqual(3);
        expect(h).toBeLessThanOrEqual(6);
      }
      expect(new Set(heights.map((h) => h.toFixed(3))).size).toBeGreaterThan(BAR_COUNT / 2);
    }
  });

  it("brings every bar to the 25 px ceiling, never above, at full level", () => {
    const highest = Array(BAR_COUNT).fill(0);
    for (let frame = 0; frame < 180; frame++) {
      bar_heights(frame / 60, 1, bars).forEach((h, i) => (highest[i] = Math.max(highest[i], h)));
    }
    expect(highest).toEqual(Array(BAR_COUNT).fill(25));
  });

  it("weights the middle bar fully and the ends at 0.6 and 0.633", () => {
    const flat = Array.from({ length: BAR_COUNT }, () => ({ phase: -Math.PI / 2, speed: 0 })); // wave = 0
    const level = 0.04; // amplitude = 0.2 * 56 = 11.2, times 0.5 for wave 0
    const heights = bar_heights(0, level, flat);
    expect(heights[12]).toBeCloseTo(3 + 11.2 * 0.5, 6);
    expect(heights[0]).toBeCloseTo(3 + 11.2 * 0.6 * 0.5, 6);
    expect(heights[23]).toBeCloseTo(3 + 11.2 * (1 - (11 / 12) * 0.4) * 0.5, 6);
  });

  it("draws constants with phases in [0, 2pi) and speeds in [2.5, 4.5)", () => {
    const edges = [0, 0.999999];
    let i = 0;
    const constants = make_bar_constants(() => edges[i++ % 2]!);
    expect(constants[0]).toEqual({ phase: 0, speed: expect.closeTo(4.5, 4) });
    for (const c of make_bar_constants()) {
      expect(c.phase).toBeGreaterThanOrEqual(0);
      expect(c.phase).toBeLessThan(2 * Math.PI);
      expect(c.speed).toBeGreaterThanOrEqual(2.5);
      expect(c.speed).toBeLessThan(4.5);
    }
  });
});

describe("smoothing", () => {
  it("rises with factor 0.4 and falls with 0.12", () => {
    expect(smooth_step(0, 1)).toBeCloseTo(0.4);
    expect(smooth_step(1, 0)).toBeCloseTo(0.88);
    expect(smooth_step(0.5, 0.5)).toBe(0.5);
  });

  it("settles from a previous recording's level within a few frames", () => {
    let s = 0.9;
    for (let frame = 0; frame < 30; frame++) s = smooth_step(s, 0.2);
    expect(s).toBeCloseTo(0.2, 1);
    let rise = 0;
    for (let frame = 0; frame < 8; frame++) rise = smooth_step(rise, 1);
    expect(rise).toBeGreaterThan(0.98);
  });
});

it.each([
  ["recording", false, "#22d3ee"],
  ["processing", false, "#22d3ee"],
  ["recording", true, "#a855f7"],
  ["processing", true, "#a855f7"],
  ["done", true, "#4ade80"],
  ["done", false, "#4ade80"],
] as const)("colour of %s (command mode %s) is %s", (phase, command, colour) => {
  expect(phase_colour(phase, command)).toBe(colour);
});
