export interface MeterBar {
  height_px: number;
  opacity: number;
}

// Home's 7-bar meter: the middle bar follows the level fully, outer ones less, with
// a little fresh jitter on every drawing so the meter never looks frozen.
export function level_meter_bars(level: number, random: () => number = Math.random): MeterBar[] {
  return Array.from({ length: 7 }, (_, i) => {
    const distance = Math.abs(i - 3);
    let v = Math.max(0.12, level * (1 - 0.15 * distance));
    v = Math.min(1, v + random() * 0.08);
    return { height_px: Math.max(3, v * 40), opacity: 0.3 + 0.7 * v };
  });
}
