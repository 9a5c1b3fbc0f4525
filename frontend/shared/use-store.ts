// A small hook over a zustand vanilla store: re-renders only when the selected
// value changes, without pulling in preact/compat.
import { useEffect, useReducer, useRef } from "preact/hooks";
import type { StoreApi } from "zustand/vanilla";

export function use_store<S, T>(store: StoreApi<S>, selector: (state: S) => T): T {
  const [, rerender] = useReducer((n: number) => n + 1, 0);
  const selector_ref = useRef(selector);
  selector_ref.current = selector;
  const value = selector(store.getState());
  const seen = useRef(value);
  seen.current = value;
  useEffect(() => {
    const check = () => {
      if (!Object.is(selector_ref.current(store.getState()), seen.current)) rerender(0);
    };
    check();
    return store.subscribe(check);
  }, [store]);
  return value;
}
