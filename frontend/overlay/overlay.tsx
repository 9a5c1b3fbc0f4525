import { render } from "preact";
import { useEffect, useLayoutEffect, useRef } from "preact/hooks";
import "./overlay.css";
import { commands } from "../shared/commands";
import { use_store } from "../shared/use-store";
import { BAR_COUNT, bar_heights, make_bar_constants, phase_colour, REFUSED_COLOUR, smooth_step } from "./bars";
import { follow_core, indicator } from "./indicator-state";

export const LEVEL_POLL_MS = 50;

const BARS = make_bar_constants();
// Survives between recordings: the next one starts from where the last ended.
const level = { target: 0, smooth: 0 };

function Bars({ colour }: { colour: string }) {
  const row = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const poll = setInterval(() => {
      commands
        .get_audio_level()
        .then((value) => {
          if (typeof value === "number") level.target = value;
        })
        .catch(() => {});
    }, LEVEL_POLL_MS);
    let frame = 0;
    const draw = () => {
      const { startTime } = indicator.getState();
      level.smooth = smooth_step(level.smooth, level.target);
      const heights = bar_heights((performance.now() - startTime) / 1000, level.smooth, BARS);
      // Heights are written straight onto the bars: the pill is not re-rendered per frame.
      const bars = row.current?.children;
      if (bars) for (let i = 0; i < heights.length; i++) (bars[i] as HTMLElement).style.height = `${heights[i]}px`;
      frame = requestAnimationFrame(draw);
    };
    frame = requestAnimationFrame(draw);
    return () => {
      clearInterval(poll);
      cancelAnimationFrame(frame);
      level.target = 0;
    };
  }, []);
  const fill = `linear-gradient(to top, ${colour}66, ${colour})`;
  return (
    <div class="bars" ref={row}>
      {Array.from({ length: BAR_COUNT }, (_, i) => (
        <span key={i} class="bar" style={{ background: fill, height: "3px" }} />
      ))}
    </div>
  );
}

// A short side-to-side shake of the pill's contents (the pill fills the window, so
// moving the pill itself would clip its edges).
const SHAKE: Keyframe[] = [0, -4, 4, -3, 3, -1, 0].map((x) => ({ transform: `translateX(${x}px)` }));
export const SHAKE_ID = "refused-shake";

function shake(element: HTMLElement | null) {
  if (!element || matchMedia("(prefers-reduced-motion: reduce)").matches) return;
  for (const running of element.getAnimations()) if (running.id === SHAKE_ID) running.cancel();
  element.animate(SHAKE, { id: SHAKE_ID, duration: 400, easing: "ease-in-out" });
}

function Indicator() {
  const phase = use_store(indicator, (s) => s.phase);
  const command_mode = use_store(indicator, (s) => s.commandMode);
  const refused = use_store(indicator, (s) => s.refused);
  const label = use_store(indicator, (s) => s.label);
  const refusals = use_store(indicator, (s) => s.refusals);
  const content = useRef<HTMLDivElement>(null);
  useEffect(follow_core, []);
  // Before the paint, so the first frame that shows the refusal already moves.
  useLayoutEffect(() => {
    if (refusals > 0) shake(content.current);
  }, [refusals]);
  if (phase === "idle" && !refused) return null;
  const colour = refused ? REFUSED_COLOUR : phase_colour(phase, command_mode);
  return (
    <div class="pill" data-phase={phase} data-refused={refused || undefined}>
      <div class="content" ref={content}>
        {phase === "recording" && <Bars colour={colour} />}
        {phase === "processing" && <span class="spinner" style={{ borderTopColor: colour, borderRightColor: colour }} />}
        {phase === "done" && (
          <svg class="check" width="16" height="16" viewBox="0 0 24 24" fill="none" stroke={colour} stroke-width="2.5" stroke-linecap="round" stroke-linejoin="round">
            <polyline points="20 6 9 17 4 12" />
          </svg>
        )}
        {refused && <span class="busy">{label}</span>}
      </div>
    </div>
  );
}

render(<Indicator />, document.getElementById("root")!);
