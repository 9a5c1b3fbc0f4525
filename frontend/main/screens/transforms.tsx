import { useState } from "preact/hooks";
import { PlusIcon, WandIcon } from "../components/icons";

export const BUILT_IN_TRANSFORMS = [
  { name: "Polish", key: "Opt 1", instruction: "Make this more concise and professional" },
  { name: "Make casual", instruction: "Rewrite this in a casual, friendly tone" },
  { name: "Make formal", instruction: "Rewrite this in a formal, professional tone" },
  { name: "Shorten", instruction: "Make this significantly shorter while keeping the meaning" },
  { name: "Expand", instruction: "Elaborate on this with more detail and examples" },
  { name: "Fix grammar", instruction: "Fix any grammar and spelling mistakes" },
];

// Home's Polish action sends the first built-in instruction.
export const POLISH_INSTRUCTION = BUILT_IN_TRANSFORMS[0]!.instruction;

export function TransformsScreen() {
  const [form_open, setFormOpen] = useState(false);
  return (
    <div class="mx-auto max-w-[860px] px-10 py-10">
      <div class="flex items-center justify-between">
        <h1 class="text-[30px] font-semibold tracking-tight">Transforms</h1>
        <button class="btn-primary flex items-center gap-1.5 px-3.5 py-1.5 text-[13px]" onClick={() => setFormOpen(!form_open)}>
          <PlusIcon size={14} /> Create New
        </button>
      </div>
      <p class="mt-1 text-[14px] text-secondary">Transform your text after dictation. Select text and use Command Mode to apply.</p>
      <div class="banner-card mt-7 flex items-start gap-4 p-6">
        <span class="mt-0.5 text-accent">
          <WandIcon size={20} />
        </span>
        <div>
          <h2 class="text-[16px] font-semibold">Transform works anywhere you write</h2>
          <p class="mt-1 text-[13px] text-secondary">
            Select text in any app, press Ctrl+Shift+E, speak your transformation instruction, and the text is replaced with the improved version.
          </p>
        </div>
      </div>
      {form_open && (
        <div class="card mt-5 flex flex-col gap-3 p-5">
          <h3 class="text-[15px] font-semibold">Create custom transform</h3>
          <input class="text-input px-3.5 py-2.5 text-[14px]" placeholder="Transform name (e.g., 'Translate to Spanish')" />
          <input class="text-input px-3.5 py-2.5 text-[14px]" placeholder="Instruction (e.g., 'Translate this text to Spanish')" />
          <div class="flex gap-2">
            <button class="btn-primary px-4 py-1.5 text-[13px]" onClick={() => setFormOpen(false)}>Save</button>
            <button class="btn-secondary px-4 py-1.5 text-[13px]" onClick={() => setFormOpen(false)}>Cancel</button>
          </div>
        </div>
      )}
      <div class="mt-5 grid grid-cols-3 gap-3">
        {BUILT_IN_TRANSFORMS.map((t) => (
          <div key={t.name} class="card card-lift p-5">
            <div class="flex items-center justify-between">
              <p class="text-[15px] font-medium">{t.name}</p>
              {t.key && <span class="rounded border border-white/10 px-1.5 py-0.5 text-[10px] text-muted">{t.key}</span>}
            </div>
            <p class="mt-1.5 text-[13px] text-muted">{t.instruction}</p>
          </div>
        ))}
        <button class="card card-lift border-dashed! p-5 text-left" onClick={() => setFormOpen(true)}>
          <p class="text-[15px] font-medium">Create your own</p>
          <p class="mt-1.5 text-[13px] text-muted">Upload your own prompt</p>
        </button>
      </div>
    </div>
  );
}
