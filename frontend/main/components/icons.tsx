// Outline icons drawn for these pages (24x24 view box, stroked in currentColor).
import type { ComponentChildren } from "preact";

function Outline({ size = 18, children, stroke = 1.8 }: { size?: number; children: ComponentChildren; stroke?: number }) {
  return (
    <svg
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      stroke-width={stroke}
      stroke-linecap="round"
      stroke-linejoin="round"
      aria-hidden="true"
    >
      {children}
    </svg>
  );
}

type IconProps = { size?: number };

export const MicIcon = ({ size }: IconProps) => (
  <Outline size={size}>
    <rect x="9" y="3" width="6" height="11" rx="3" />
    <path d="M5 11a7 7 0 0 0 14 0M12 18v3M8.5 21h7" />
  </Outline>
);
export const HomeIcon = ({ size }: IconProps) => (
  <Outline size={size}>
    <path d="M3 11l9-7 9 7v9a1 1 0 0 1-1 1h-5v-6h-6v6H4a1 1 0 0 1-1-1z" />
  </Outline>
);
export const HistoryIcon = ({ size }: IconProps) => (
  <Outline size={size}>
    <path d="M3 12a9 9 0 1 0 3-6.7L3 8M3 3v5h5M12 7v5l3 2" />
  </Outline>
);
export const BookIcon = ({ size }: IconProps) => (
  <Outline size={size}>
    <path d="M4 5a2 2 0 0 1 2-2h14v16H6a2 2 0 0 0-2 2zM4 21V5M8 7h8" />
  </Outline>
);
export const SnippetIcon = ({ size }: IconProps) => (
  <Outline size={size}>
    <path d="M8 9l-4 3 4 3M16 9l4 3-4 3M13.5 6l-3 12" />
  </Outline>
);
export const StyleIcon = ({ size }: IconProps) => (
  <Outline size={size}>
    <path d="M4 20h4L19 9l-4-4L4 16zM13.5 6.5l4 4" />
  </Outline>
);
export const WandIcon = ({ size }: IconProps) => (
  <Outline size={size}>
    <path d="M4 20L15 9M14 4v2M14 12v2M10 8h2M18 8h2M17 5l1-1M17 11l1 1" />
  </Outline>
);
export const GearIcon = ({ size }: IconProps) => (
  <Outline size={size}>
    <circle cx="12" cy="12" r="3" />
    <path d="M19.4 15a1.7 1.7 0 0 0 .3 1.8l.1.1a2 2 0 1 1-2.8 2.8l-.1-.1a1.7 1.7 0 0 0-1.8-.3 1.7 1.7 0 0 0-1 1.5V21a2 2 0 1 1-4 0v-.1a1.7 1.7 0 0 0-1.1-1.5 1.7 1.7 0 0 0-1.8.3l-.1.1a2 2 0 1 1-2.8-2.8l.1-.1a1.7 1.7 0 0 0 .3-1.8 1.7 1.7 0 0 0-1.5-1H3a2 2 0 1 1 0-4h.1a1.7 1.7 0 0 0 1.5-1.1 1.7 1.7 0 0 0-.3-1.8l-.1-.1a2 2 0 1 1 2.8-2.8l.1.1a1.7 1.7 0 0 0 1.8.3H9a1.7 1.7 0 0 0 1-1.5V3a2 2 0 1 1 4 0v.1a1.7 1.7 0 0 0 1 1.5 1.7 1.7 0 0 0 1.8-.3l.1-.1a2 2 0 1 1 2.8 2.8l-.1.1a1.7 1.7 0 0 0-.3 1.8V9a1.7 1.7 0 0 0 1.5 1H21a2 2 0 1 1 0 4h-.1a1.7 1.7 0 0 0-1.5 1z" />
  </Outline>
);
export const SignOutIcon = ({ size }: IconProps) => (
  <Outline size={size}>
    <path d="M9 21H5a2 2 0 0 1-2-2V5a2 2 0 0 1 2-2h4M16 17l5-5-5-5M21 12H9" />
  </Outline>
);
export const CheckIcon = ({ size }: IconProps) => (
  <Outline size={size} stroke={2.5}>
    <polyline points="20 6 9 17 4 12" />
  </Outline>
);
export const CloseIcon = ({ size }: IconProps) => (
  <Outline size={size}>
    <path d="M18 6L6 18M6 6l12 12" />
  </Outline>
);
export const FlameIcon = ({ size }: IconProps) => (
  <Outline size={size}>
    <path d="M12 22c4 0 7-2.7 7-7 0-4-3-6-4-9-1 2-2 3-3.5 3.5C12 7 11 4.5 9 2c0 4-4 6.5-4 11 0 5 3 9 7 9z" />
  </Outline>
);
export const WarningIcon = ({ size }: IconProps) => (
  <Outline size={size}>
    <path d="M10.3 3.9L1.8 18a2 2 0 0 0 1.7 3h17a2 2 0 0 0 1.7-3L13.7 3.9a2 2 0 0 0-3.4 0zM12 9v4M12 17h.01" />
  </Outline>
);
export const EditIcon = ({ size }: IconProps) => (
  <Outline size={size}>
    <path d="M12 20h9M16.5 3.5a2.1 2.1 0 0 1 3 3L7 19l-4 1 1-4z" />
  </Outline>
);
export const PlusIcon = ({ size }: IconProps) => (
  <Outline size={size}>
    <path d="M12 5v14M5 12h14" />
  </Outline>
);
