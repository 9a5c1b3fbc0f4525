// Moving the keyboard focus the way Tab does, for a control that takes the Tab key
// itself and then hands the focus on.
const FOCUSABLE = "button, a[href], input, select, textarea, [tabindex]";

// Focus given from a key shows the focus ring, as Tab's own does; WebKit leaves it
// off for a script's focus unless asked (the option is not in TypeScript's DOM types).
export function focus_from_keyboard(element: HTMLElement): void {
  element.focus({ focusVisible: true } as FocusOptions);
}

function in_tab_order(element: HTMLElement): boolean {
  if (element.tabIndex < 0 || (element as HTMLButtonElement).disabled) return false;
  return element.getClientRects().length > 0;
}

// Focuses the element after (or before) the given one in the tab order; the
// given one keeps the focus when there is none.
export function focus_beside(element: HTMLElement, direction: "next" | "previous"): void {
  const order = [...document.querySelectorAll<HTMLElement>(FOCUSABLE)].filter((e) => e === element || in_tab_order(e));
  const at = order.indexOf(element);
  const target = order[direction === "next" ? at + 1 : at - 1] ?? element;
  focus_from_keyboard(target);
}
