import { useMemo, useState } from "preact/hooks";
import { commands } from "../../shared/commands";
import { use_store } from "../../shared/use-store";
import { use_copy } from "../components/copy-confirmation";
import { MicIcon } from "../components/icons";
import { entry_when } from "../logic/statistics";
import type { Transcription } from "../logic/history-items";
import { DictateHint } from "../shortcuts/shortcut-hints";
import { appStore } from "../store/app-store";
import { use_rows_in_view } from "./rows-in-view";

export function matching_transcriptions(items: readonly Transcription[], query: string): readonly Transcription[] {
  if (query === "") return items;
  const needle = query.toLowerCase();
  return items.filter((item) => item.text.toLowerCase().includes(needle));
}

// Ten entries gone at one click cannot be brought back: the button asks first.
function ClearAll({ count }: { count: number }) {
  const [asking, setAsking] = useState(false);
  if (!asking) {
    return (
      <button class="btn-secondary px-3.5 py-1.5 text-[13px]" onClick={() => setAsking(true)}>
        Clear all
      </button>
    );
  }
  return (
    <div role="alertdialog" aria-label="Clear all" class="flex items-center gap-2 text-[13px]"
      onKeyDown={(event) => event.key === "Escape" && setAsking(false)}>
      <span class="text-secondary">Delete all {count} transcriptions? This cannot be undone.</span>
      <button class="btn-secondary px-3.5 py-1.5" autoFocus onClick={() => setAsking(false)}>Cancel</button>
      <button
        class="rounded-xl border border-red-500/30 px-3.5 py-1.5 text-red-400 hover:bg-red-500/10"
        onClick={() => {
          setAsking(false);
          appStore.getState().clearTranscriptions();
        }}
      >
        Delete all
      </button>
    </div>
  );
}

export function HistoryScreen() {
  const transcriptions = use_store(appStore, (s) => s.transcriptions);
  const [query, setQuery] = useState("");
  const { copy, confirmation } = use_copy();
  const rows = useMemo(() => matching_transcriptions(transcriptions, query), [transcriptions, query]);
  const { shown, end_marker, more } = use_rows_in_view(rows);
  const now = new Date();
  const action = "row-action rounded-lg px-2 py-1 text-[12px] text-secondary hover:bg-white/8 hover:text-white";
  return (
    <div class="mx-auto max-w-[860px] px-10 py-10">
      <div class="flex items-center justify-between">
        <h1 class="text-[30px] font-semibold tracking-tight">History</h1>
        {transcriptions.length > 0 && <ClearAll count={transcriptions.length} />}
      </div>
      <input
        class="text-input mt-6 w-full px-4 py-2.5 text-[14px]"
        placeholder="Search transcriptions..."
        value={query}
        onInput={(event) => setQuery((event.currentTarget as HTMLInputElement).value)}
      />
      {rows.length === 0 ? (
        <div class="mt-16 flex flex-col items-center gap-3 text-muted">
          <MicIcon size={32} />
          {query !== "" ? (
            <p>No results found</p>
          ) : (
            <>
              <p class="text-secondary">No transcriptions yet</p>
              <DictateHint class="text-[13px]" />
            </>
          )}
        </div>
      ) : (
        <div class="mt-4 flex flex-col">
          {shown.map((item) => (
            <div key={item.id} class="group flex items-start gap-4 rounded-xl px-3 py-2.5 hover:bg-white/3" data-testid="history-row">
              <span class="shrink-0 pt-0.5 font-mono text-[12px] text-muted" data-testid="entry-when">{entry_when(item.timestamp, now)}</span>
              <p class="min-w-0 flex-1 select-text wrap-anywhere text-[14px] leading-relaxed">{item.text}</p>
              <div class="row-actions flex shrink-0 gap-1">
                <button class={action} onClick={() => copy(item.text)}>Copy</button>
                <button class={action} onClick={() => void commands.inject_text(item.text).catch(() => {})}>Insert</button>
              </div>
            </div>
          ))}
          {more && <div ref={end_marker} class="h-px" />}
        </div>
      )}
      {confirmation}
    </div>
  );
}
