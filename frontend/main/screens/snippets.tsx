import { useRef, useState } from "preact/hooks";
import { cloud, json_if_ok, type SnippetListReply } from "../cloud/api";
import { PlusIcon } from "../components/icons";
import { RemoveButton } from "../components/remove-button";
import { use_connected_reload } from "./use-connected-reload";

const EXAMPLES: [string, string][] = [
  ["my email", "alex.morgan@example.com"],
  ["intro", "Hey, would love to find time to chat..."],
  ["book a call", "https://cal.example.com/alex/30min"],
];

export function SnippetsScreen() {
  const [snippets, setSnippets] = useState<Record<string, string>>({});
  const [trigger, setTrigger] = useState("");
  const [expansion, setExpansion] = useState("");
  const trigger_field = useRef<HTMLInputElement>(null);

  const reload = async () => {
    try {
      const reply = await json_if_ok<SnippetListReply>(await cloud.get_snippets());
      if (reply) setSnippets(reply.snippets ?? {});
    } catch {
      // shows what the next reload returns
    }
  };
  use_connected_reload(() => void reload());

  const can_add = trigger.trim() !== "" && expansion.trim() !== "";
  const add = async () => {
    await cloud.add_snippet(trigger, expansion).catch(() => {});
    setTrigger("");
    setExpansion("");
    await reload();
  };
  const remove = async (phrase: string) => {
    await cloud.remove_snippet(phrase).catch(() => {});
    await reload();
  };

  const entries = Object.entries(snippets);
  return (
    <div class="mx-auto max-w-[860px] px-10 py-10">
      <div class="flex items-center justify-between">
        <h1 class="text-[30px] font-semibold tracking-tight">Snippets</h1>
        <button class="btn-primary flex items-center gap-1.5 px-3.5 py-1.5 text-[13px]" onClick={() => trigger_field.current?.focus()}>
          <PlusIcon size={14} /> Add new
        </button>
      </div>

      <div class="banner-card mt-8 p-6">
        <h2 class="text-[16px] font-semibold">The stuff you shouldn't have to re-type</h2>
        <p class="mt-1 text-[13px] text-secondary">
          Save shortcuts for things you say all the time. Just speak the trigger phrase and Quendrava expands it instantly.
        </p>
        <div class="mt-4 flex flex-wrap gap-2">
          {EXAMPLES.map(([phrase, text]) => (
            <span key={phrase} class="rounded-full border border-white/8 bg-white/4 px-3 py-1.5 text-[12px] text-secondary">
              <span class="text-accent">"{phrase}"</span> to {text}
            </span>
          ))}
        </div>
      </div>

      <div class="mt-4 flex items-center gap-3">
        <input
          ref={trigger_field}
          class="text-input w-[12rem] px-3.5 py-2.5 text-[14px]"
          placeholder="Say this..."
          value={trigger}
          onInput={(event) => setTrigger((event.currentTarget as HTMLInputElement).value)}
        />
        <span class="text-[13px] text-muted">to</span>
        <input
          class="text-input flex-1 px-3.5 py-2.5 text-[14px]"
          placeholder="Insert this text"
          value={expansion}
          onInput={(event) => setExpansion((event.currentTarget as HTMLInputElement).value)}
          onKeyDown={(event) => event.key === "Enter" && can_add && void add()}
        />
        <button class="btn-primary px-4 py-2.5 text-[13px]" disabled={!can_add} onClick={() => void add()}>Add</button>
      </div>

      <div class="card mt-4 p-2">
        {entries.length === 0 ? (
          <p class="px-4 py-6 text-center text-[13px] text-muted">No snippets yet. Add your first one above.</p>
        ) : (
          entries.map(([phrase, text]) => (
            <div key={phrase} class="group flex items-center gap-3 rounded-xl px-4 py-2.5 hover:bg-white/3" data-testid="snippet-row">
              <div class="min-w-0 flex-1">
                <p class="wrap-anywhere text-[14px] text-accent">"{phrase}"</p>
                <p class="truncate text-[13px] text-secondary">{text}</p>
              </div>
              <RemoveButton onClick={() => void remove(phrase)} />
            </div>
          ))
        )}
      </div>
    </div>
  );
}
