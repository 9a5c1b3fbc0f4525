import { useLayoutEffect, useRef } from "preact/hooks";

// A scroll area that keeps its element across screens would keep the last
// screen's position: each newly opened one starts at the top.
export function use_scroll_to_top<T extends HTMLElement>(opened: unknown) {
  const area = useRef<T>(null);
  useLayoutEffect(() => {
    if (area.current) area.current.scrollTop = 0;
  }, [opened]);
  return area;
}
