import type { ComponentChildren } from "preact";

export function Section({ title, children }: { title: string; children: ComponentChildren }) {
  return (
    <section class="mt-7">
      <h3 class="mb-3 text-[13px] font-medium uppercase tracking-[0.1em] text-muted">{title}</h3>
      {children}
    </section>
  );
}

export function Row({ title, description, children, testid }: {
  title: string;
  description?: ComponentChildren;
  children?: ComponentChildren;
  testid?: string;
}) {
  return (
    <div class="flex items-center justify-between gap-6 px-5 py-4" data-testid={testid}>
      <div class="min-w-0">
        <p class="text-[14px] font-medium">{title}</p>
        {description !== undefined && <p class="mt-0.5 text-[12px] text-muted">{description}</p>}
      </div>
      <div class="shrink-0">{children}</div>
    </div>
  );
}

export function Select({ value, options, onChange, label }: {
  value: string;
  options: { value: string; label: string }[];
  onChange: (value: string) => void;
  label: string;
}) {
  return (
    <select
      aria-label={label}
      class="text-input cursor-pointer px-3 py-1.5 text-[13px]"
      value={value}
      onChange={(event) => onChange((event.currentTarget as HTMLSelectElement).value)}
    >
      {options.map((o) => (
        <option key={o.value} value={o.value}>
          {o.label}
        </option>
      ))}
    </select>
  );
}
