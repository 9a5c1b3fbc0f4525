// The shell's single toast slot. A timer empties the slot when it fires, whatever
// toast the slot holds by then: a later toast does not cancel an earlier timer.
import { createStore } from "zustand/vanilla";

export type ToastKind = "success" | "accessibility" | "tip";

export const TOAST_CLEAR_MS: Record<ToastKind, number | null> = {
  success: 2000,
  tip: 8000,
  accessibility: null,
};

export const toastSlot = createStore<{ toast: ToastKind | null }>()(() => ({ toast: null }));

export function show_toast(kind: ToastKind): void {
  toastSlot.setState({ toast: kind });
  const clear_after = TOAST_CLEAR_MS[kind];
  if (clear_after !== null) setTimeout(empty_toast_slot, clear_after);
}

export function empty_toast_slot(): void {
  toastSlot.setState({ toast: null });
}
