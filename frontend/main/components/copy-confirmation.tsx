import { useEffect, useRef, useState } from "preact/hooks";
import { CheckIcon } from "./icons";

export const COPY_CONFIRMATION_MS = 1500;

// Copies through the web view's clipboard and shows the screen's confirmation pill
// for 1500 ms on success; a failed copy shows nothing.
export function use_copy(): { copy: (text: string) => void; confirmation: preact.JSX.Element | null } {
  const [visible, setVisible] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);
  const copy = (text: string) => {
    navigator.clipboard
      .writeText(text)
      .then(() => {
        setVisible(true);
        clearTimeout(timer.current);
        timer.current = setTimeout(() => setVisible(false), COPY_CONFIRMATION_MS);
      })
      .catch(() => {});
  };
  const confirmation = visible ? (
    <div class="toast-in fixed bottom-[1.5rem] left-1/2 z-50 flex -translate-x-1/2 items-center gap-2 rounded-full bg-white px-4 py-2 text-[13px] font-medium text-black shadow-lg">
      <span class="text-emerald-500">
        <CheckIcon size={14} />
      </span>
      Copied to clipboard
    </div>
  ) : null;
  return { copy, confirmation };
}
