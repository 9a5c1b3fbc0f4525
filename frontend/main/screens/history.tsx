import { useState } from "preact/hooks";
import { commands } from "../../shared/commands";
import { use_store } from "../../shared/use-store";
import { use_copy } from "../components/copy-confirmation";
import { MicIcon } from "../components/icons";
import { time_of_day } from "../logic/statistics";
import type { Transcription } from "../logic/history-items";
import { DictateHint } from "../shortcuts/shortcut-hints";
import { appStore } from "../store/app-store";

export function matching_transcriptions(items: readonly Transcription[], query: string): readonly Transcription[] {
  if (query === "") return items;
  const needle = query.toLowerCase();
  return items.filter((item) => item.text.toLowerCase().includes(needle));
}

export function HistoryScreen() {
  const transcriptions = use_store(appStore, (s) => s.transcriptions);
  const [query, setQuery] = useState("");
  const { copy, confirmation } = use_copy();
  const rows = matching_transcriptions(transcriptions, query);
  const action = "row-action rounded-lg px-2 py-1 text-[12px] text-secondary hover:bg-white/8 hover:text-white";
  return (
    <div class="mx-auto max-w-[860px] px-10 py-10">
      <div class="flex items-center justify-between">
        <h1 class="text-[30px] font-semibold tracking-tight">History</h1>
        {transcriptions.length > 0 && (
          <button class="btn-secondary px-3.5 py-1.5 text-[13px]" onClick={() => appStore.getState().clearTranscriptions()}>
            Clear all
          </button>
        )}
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
          {rows.map((item) => (
            <div key={item.id} class="group flex items-start gap-4 rounded-xl px-3 py-2.5 hover:bg-white/3" data-testid="history-row">
              <span class="pt-0.5 font-mono text-[12px] text-muted">{time_of_day(item.timestamp)}</span>
              <p class="min-w-0 flex-1 select-text wrap-anywhere text-[14px] leading-relaxed">{item.text}</p>
              <div class="row-actions flex shrink-0 gap-1">
                <button class={action} onClick={() => copy(item.text)}>Copy</button>
                <button class={action} onClick={() => void commands.inject_text(item.text).catch(() => {})}>Insert</button>
              </div>
            </div>
          ))}
        </div>
      )}
      {confirmation}
    </div>
  );
}
