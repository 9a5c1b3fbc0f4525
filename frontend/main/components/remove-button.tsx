// The "Remove" action of a list row: shown under the pointer or with the keyboard focus.
export function RemoveButton({ onClick }: { onClick: () => void }) {
  return (
    <button class="row-actions row-action shrink-0 rounded-md px-1.5 py-0.5 text-[12px] text-red-400" onClick={onClick}>
      Remove
    </button>
  );
}
