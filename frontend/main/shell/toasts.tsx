import { commands } from "../../shared/commands";
import { use_store } from "../../shared/use-store";
import { CheckIcon, CloseIcon } from "../components/icons";
import { empty_toast_slot, toastSlot } from "./toast-slot";

const PLACE = "toast-in fixed bottom-[1.5rem] left-1/2 z-50 -translate-x-1/2";

export function Toasts() {
  const toast = use_store(toastSlot, (s) => s.toast);
  if (toast === "success") {
    return (
      <div class={`${PLACE} card flex items-center gap-2 border-emerald-500/20! px-4 py-2.5 text-[14px] text-emerald-400`} role="status">
        <CheckIcon size={16} />
        Text inserted
      </div>
    );
  }
  if (toast === "accessibility") {
    return (
      <div class={`${PLACE} card w-[420px] p-5 shadow-2xl`} role="alertdialog">
        <span class="rounded-full bg-red-500/15 px-2.5 py-1 text-[11px] font-semibold text-red-400">Permission Required</span>
        <p class="mt-3 text-[15px] font-semibold">Enable Accessibility for Quendrava</p>
        <p class="mt-1.5 text-[13px] text-secondary">
          Quendrava needs Accessibility permission to paste text into apps. The Settings window should have opened — find
          Quendrava and toggle it on.
        </p>
        <div class="mt-4 flex gap-2">
          <button
            class="btn-primary px-4 py-1.5 text-[13px]"
            onClick={() => {
              commands.open_accessibility_settings().catch(() => {});
              empty_toast_slot();
            }}
          >
            Open Settings
          </button>
          <button class="btn-secondary px-4 py-1.5 text-[13px]" onClick={empty_toast_slot}>Dismiss</button>
        </div>
      </div>
    );
  }
  if (toast === "tip") {
    return (
      <div class={`${PLACE} card flex items-center gap-3 px-4 py-2.5 text-[13px] shadow-2xl`} role="status">
        <span class="rounded-full bg-amber-400/15 px-2 py-0.5 text-[11px] font-semibold text-amber-400">Tip</span>
        <span class="text-secondary">
          Text saved to clipboard. Use <kbd class="mx-0.5 rounded border border-white/15 bg-white/5 px-1.5 py-0.5 font-sans text-white">Ctrl+V</kbd> to paste
        </span>
        <button class="text-muted hover:text-white" aria-label="Close" onClick={empty_toast_slot}>
          <CloseIcon size={14} />
        </button>
      </div>
    );
  }
  return null;
}
