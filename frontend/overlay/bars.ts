// The indicator's 24 level bars: a slow ripple of their own plus the smoothed level.

export const BAR_COUNT = 24;

export interface BarConstant {
  phase: number; // radians
  speed: number; // radians per second
}

export function make_bar_constants(random: () => number = Math.random): BarConstant[] {
  return Array.from({ length: BAR_COUNT }, () => ({ phase: random() * 2 * Math.PI, speed: 2.5 + random() * 2 }));
}

// One display frame's step: rise quickly towards a louder level, fall slowly.
export function smooth_step(smooth: number, target: number): number {
  const factor = target > smooth ? 0.4 : 0.12;
  return smooth + (target - smooth) * factor;
}

export function bar_heights(seconds: number, smooth_level: number, bars: readonly BarConstant[]): number[] {
  const amplitude = Math.sqrt(smooth_level) * 56;
  return bars.map((bar, c) => {
    const weight = 1 - (Math.abs(c - 12) / 12) * 0.4;
    const wave = (Math.sin(seconds * bar.speed + bar.phase) + 1) / 2;
    const height = 3 + 3 * wave + amplitude * weight * (0.5 + 0.5 * wave);
    return Math.min(25, Math.max(2, height));
  });
}

export type Phase = "idle" | "recording" | "processing" | "done";

// A press the core refused: amber, whatever the phase.
export const REFUSED_COLOUR = "#fbbf24";

export function phase_colour(phase: Phase, command_mode: boolean): string {
  if (phase === "done") return "#4ade80";
  return command_mode ? "#a855f7" : "#22d3ee";
}
