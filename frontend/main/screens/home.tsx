import { useMemo, useState } from "preact/hooks";
import { commands } from "../../shared/commands";
import { use_store } from "../../shared/use-store";
import { cloud, json_if_ok, type TransformReply } from "../cloud/api";
import { use_copy } from "../components/copy-confirmation";
import { FlameIcon, MicIcon } from "../components/icons";
import { level_meter_bars } from "../logic/level-meter";
import { entry_when, home_statistics, is_same_day } from "../logic/statistics";
import type { Transcription } from "../logic/history-items";
import { appStore } from "../store/app-store";
import { POLISH_INSTRUCTION } from "./transforms";

function StatCard({ value, label, value_class = "", card_class = "" }: {
  value: preact.ComponentChildren;
  label: string;
  value_class?: string;
  card_class?: string;
}) {
  return (
    <div class={`card card-lift p-5 ${card_class}`}>
      <div class={`text-[28px] font-semibold leading-tight ${value_class}`}>{value}</div>
      <div class="mt-1 text-[13px] text-muted">{label}</div>
    </div>
  );
}

function LevelMeter({ level }: { level: number }) {
  const bars = level_meter_bars(level);
  return (
    <div class="flex h-[40px] items-center gap-[3px]" aria-label="Input level">
      {bars.map((bar, i) => (
        <span
          key={i}
          class="w-[3px] rounded-full bg-accent transition-[height] duration-75"
          style={{ height: `${bar.height_px}px`, opacity: bar.opacity }}
        />
      ))}
    </div>
  );
}

function RecordButton({ recording, connected, command_mode }: { recording: boolean; connected: boolean; command_mode: boolean }) {
  const disabled = !connected || command_mode;
  const look = recording
    ? "bg-white/8 border-red-500/30"
    : connected
      ? "bg-white/6 border-white/10 hover:bg-white/10"
      : "bg-white/3 border-white/5 cursor-not-allowed";
  return (
    <div class="relative">
      {recording && <span class="record-ring pointer-events-none absolute -inset-[6px] rounded-[20px] border-2 border-red-400/20" />}
      <button
        type="button"
        aria-label={recording ? "Stop recording" : "Start recording"}
        disabled={disabled}
        onClick={() => void appStore.getState().toggleRecording()}
        class={`relative flex h-[4rem] w-[4rem] items-center justify-center rounded-[16px] border transition-colors ${look} ${
          !connected ? "text-white/20" : "text-white"
        } disabled:cursor-not-allowed`}
      >
        {recording ? (
          <svg width="24" height="24" viewBox="0 0 24 24" aria-hidden="true">
            <rect x="7" y="7" width="10" height="10" rx="2" fill="#f87171" transform="scale(0.9) translate(1.33 1.33)" />
          </svg>
        ) : (
          <MicIcon size={24} />
        )}
      </button>
    </div>
  );
}

function Recorder() {
  const recording = use_store(appStore, (s) => s.isRecording);
  const connected = use_store(appStore, (s) => s.serverConnected);
  const command_mode = use_store(appStore, (s) => s.isCommandMode);
  const level = use_store(appStore, (s) => s.audioLevel);
  const partial = use_store(appStore, (s) => s.partialText);
  const status = recording ? "Listening..." : connected ? "Ready to dictate" : "Server offline";
  return (
    <div class="card flex flex-col items-center gap-4 px-6 py-8">
      <div class="flex items-center gap-5">
        <RecordButton recording={recording} connected={connected} command_mode={command_mode} />
        {recording && <LevelMeter level={level} />}
      </div>
      <p class={`text-[13px] ${recording ? "text-accent" : "text-muted"}`}>{status}</p>
      {recording && partial !== "" && (
        <div class="card max-w-[28rem] px-4 py-3 text-[14px] italic text-secondary">
          {partial}
          <span class="caret-blink ml-0.5 inline-block h-[1em] w-[2px] translate-y-[2px] bg-accent" />
        </div>
      )}
    </div>
  );
}

function RecentRow({ item, copy, now }: { item: Transcription; copy: (text: string) => void; now: Date }) {
  const [polished, setPolished] = useState<string | null>(null);
  const [polishing, setPolishing] = useState(false);
  const shown = polished ?? item.text;
  const polish = async () => {
    setPolishing(true);
    try {
      const reply = await json_if_ok<TransformReply>(await cloud.transform(item.text, POLISH_INSTRUCTION));
      if (reply && typeof reply.text === "string") setPolished(reply.text);
    } catch {
      // the row keeps its text
    } finally {
      setPolishing(false);
    }
  };
  const action = "row-action rounded-lg px-2 py-1 text-[12px] text-secondary hover:bg-white/8 hover:text-white disabled:opacity-50";
  return (
    <div class="group flex items-start gap-4 rounded-xl px-3 py-2.5 hover:bg-white/3" data-testid="recent-row">
      <span class="shrink-0 pt-0.5 font-mono text-[12px] text-muted" data-testid="entry-when">{entry_when(item.timestamp, now)}</span>
      <p class="min-w-0 flex-1 wrap-anywhere text-[14px] leading-relaxed">
        {shown}
        {polished !== null && <span class="ml-2 rounded bg-accent/10 px-1.5 py-0.5 text-[10px] font-medium text-accent">polished</span>}
      </p>
      <div class="row-actions flex shrink-0 gap-1">
        <button class={action} onClick={() => copy(shown)}>Copy</button>
        <button class={action} onClick={() => void commands.inject_text(shown).catch(() => {})}>Insert</button>
        {polished === null && (
          <button class={action} disabled={polishing} onClick={polish}>{polishing ? "Polishing..." : "Polish"}</button>
        )}
      </div>
    </div>
  );
}

function RecentSection({ title, items, copy, now }: {
  title: string;
  items: readonly Transcription[];
  copy: (text: string) => void;
  now: Date;
}) {
  if (items.length === 0) return null;
  return (
    <section class="mt-8">
      <h2 class="px-3 text-[13px] font-medium uppercase tracking-[0.12em] text-muted">{title}</h2>
      <div class="mt-2 flex flex-col">
        {items.map((item) => (
          <RecentRow key={item.id} item={item} copy={copy} now={now} />
        ))}
      </div>
    </section>
  );
}

export function HomeScreen() {
  const transcriptions = use_store(appStore, (s) => s.transcriptions);
  const stats = useMemo(() => home_statistics(transcriptions), [transcriptions]);
  const { copy, confirmation } = use_copy();
  const streak = stats.day_streak > 0;
  const recent = transcriptions.slice(0, 8);
  const now = new Date();

  return (
    <div class="mx-auto max-w-[860px] px-10 py-10">
      <h1 class="text-[30px] font-semibold tracking-tight">Welcome back</h1>
      <div class="mt-7 grid grid-cols-4 gap-3">
        <StatCard value={stats.total_words.toLocaleString()} label="Total words" />
        <StatCard value={stats.avg_wpm} label="Avg WPM" />
        <StatCard value={`${stats.time_saved_minutes}m`} label="Time saved" value_class="text-[#34d399]" />
        <StatCard
          value={
            <span class={`flex items-center gap-1.5 ${streak ? "text-[#fb923c]" : "text-muted"}`}>
              {streak && <FlameIcon size={22} />}
              {stats.day_streak}
            </span>
          }
          label={streak ? "Day streak — keep it going!" : "Start your streak today"}
          card_class={streak ? "border-[#f97316]/20!" : ""}
        />
      </div>
      <div class="mt-6">
        <Recorder />
      </div>
      <RecentSection title="Today" items={recent.filter((item) => is_same_day(item.timestamp, now))} copy={copy} now={now} />
      <RecentSection title="Earlier" items={recent.filter((item) => !is_same_day(item.timestamp, now))} copy={copy} now={now} />
      {confirmation}
    </div>
  );
}
