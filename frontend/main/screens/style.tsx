import { useState } from "preact/hooks";
import { CheckIcon } from "../components/icons";

const TABS = [
  { name: "Personal messages", description: "Casual tone for friends and family", initial: "Casual" },
  { name: "Work messages", description: "Professional tone for colleagues", initial: "Professional" },
  { name: "Email", description: "Formal tone with proper structure", initial: "Professional" },
  { name: "Code & technical", description: "Preserve technical terms exactly", initial: "Balanced" },
];

const STYLES = [
  { name: "Casual", description: "Relaxed, minimal punctuation, lowercase friendly" },
  { name: "Balanced", description: "Natural tone with proper punctuation" },
  { name: "Professional", description: "Formal, well-structured, polished" },
  { name: "Concise", description: "Short and to the point, removes fluff" },
];

// Shows the choices only: the marks live while the screen is shown.
export function StyleScreen() {
  const [tab, setTab] = useState(0);
  const [marks, setMarks] = useState(() => TABS.map((t) => t.initial));
  return (
    <div class="mx-auto max-w-[860px] px-10 py-10">
      <h1 class="text-[30px] font-semibold tracking-tight">Style</h1>
      <p class="mt-1 text-[14px] text-secondary">Set different writing styles for different apps.</p>
      <div class="mt-7 flex gap-1 rounded-xl border border-white/6 bg-card p-1">
        {TABS.map((t, i) => (
          <button
            key={t.name}
            class={`flex-1 rounded-lg px-3 py-2 text-[13px] ${i === tab ? "bg-white/8 text-white" : "text-secondary hover:text-white"}`}
            onClick={() => setTab(i)}
          >
            {t.name}
          </button>
        ))}
      </div>
      <p class="mt-3 text-[13px] text-muted">{TABS[tab]!.description}</p>
      <div class="mt-5 grid grid-cols-2 gap-3">
        {STYLES.map((s) => {
          const marked = marks[tab] === s.name;
          return (
            <button
              key={s.name}
              aria-pressed={marked}
              class={`card card-lift relative p-5 text-left ${marked ? "border-accent!" : ""}`}
              onClick={() => setMarks(marks.map((m, i) => (i === tab ? s.name : m)))}
            >
              {marked && (
                <span class="absolute right-4 top-4 text-accent">
                  <CheckIcon size={16} />
                </span>
              )}
              <p class="text-[15px] font-medium">{s.name}</p>
              <p class="mt-1 text-[13px] text-muted">{s.description}</p>
            </button>
          );
        })}
      </div>
    </div>
  );
}
