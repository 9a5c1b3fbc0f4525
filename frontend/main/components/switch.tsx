// Pill switch: white with a black knob when on, dim when off. Pressing it calls
// onChange with the opposite value; the owner decides what the switch shows.
export function Switch({ on, onChange, label }: { on: boolean; onChange: (next: boolean) => void; label: string }) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={on}
      aria-label={label}
      onClick={() => onChange(!on)}
      class={`relative inline-flex h-[22px] w-[40px] shrink-0 items-center rounded-full transition-colors ${
        on ? "bg-white" : "bg-white/12"
      }`}
    >
      <span
        class={`absolute h-[16px] w-[16px] rounded-full transition-transform ${
          on ? "translate-x-[21px] bg-black" : "translate-x-[3px] bg-white/60"
        }`}
      />
    </button>
  );
}
