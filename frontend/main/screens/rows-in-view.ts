import { useEffect, useRef, useState } from "preact/hooks";

// Rows to render at first: more than a tall window shows.
export const FIRST_ROWS = 30;

// A long list renders only its first rows, and more each time the end of what
// is rendered scrolls into view: opening 500 entries costs what 30 cost. A new
// list (another search) starts again from the top.
export function use_rows_in_view<T>(rows: readonly T[]) {
  const [count, setCount] = useState(FIRST_ROWS);
  const end_marker = useRef<HTMLDivElement>(null);
  useEffect(() => setCount(FIRST_ROWS), [rows]);
  useEffect(() => {
    const marker = end_marker.current;
    if (!marker || count >= rows.length) return;
    const observer = new IntersectionObserver((seen) => {
      if (seen.some((entry) => entry.isIntersecting)) setCount((shown) => shown + FIRST_ROWS);
    }, { rootMargin: "400px" });
    observer.observe(marker);
    return () => observer.disconnect();
  }, [rows, count]);
  return { shown: rows.slice(0, count), end_marker, more: count < rows.length };
}
