import { useRef, useState } from "preact/hooks";
import { commands } from "../../shared/commands";
import { useAuth } from "../auth/auth-context";
import { profile_documents } from "../auth/profile-documents";
import { cloud, json_if_ok, json_whatever_status, type DictionaryReply, type Pack, type PackListReply, type TermMap } from "../cloud/api";
import { PlusIcon } from "../components/icons";
import { RemoveButton } from "../components/remove-button";
import { add_personal_entry, remove_personal_entry, save_active_packs, toggled_packs } from "../logic/dictionary-sync";
import { terms_for_vocabulary, vocabulary_text } from "../logic/vocabulary";
import { use_connected_reload } from "./use-connected-reload";

export const PACK_ICONS: Record<string, string> = {
  stethoscope: "🩺",
  scale: "⚖️",
  chart: "📈",
  building: "🏢",
  code: "💻",
  megaphone: "📣",
};

function PackCard({ pack, active, onToggle }: { pack: Pack; active: boolean; onToggle: () => void }) {
  return (
    <button
      type="button"
      aria-pressed={active}
      onClick={onToggle}
      class={`card card-lift flex flex-col gap-2 p-4 text-left ${active ? "bg-accent/5! ring-1 ring-accent/50" : "opacity-70"}`}
    >
      <div class="flex items-center justify-between">
        <span class="text-[20px]">{PACK_ICONS[pack.icon] ?? ""}</span>
        <span class={`relative h-[18px] w-[32px] rounded-full ${active ? "bg-accent" : "bg-white/12"}`}>
          <span class={`absolute top-[3px] h-[12px] w-[12px] rounded-full bg-white transition-all ${active ? "left-[17px]" : "left-[3px]"}`} />
        </span>
      </div>
      <p class="text-[14px] font-medium">{pack.name}</p>
      <p class="text-[12px] text-muted">{pack.description}</p>
      <p class="text-[11px] text-secondary">{pack.term_count} terms</p>
    </button>
  );
}

export function DictionaryScreen() {
  const { user } = useAuth();
  const uid = user?.uid ?? null;
  const [terms, setTerms] = useState<TermMap>({});
  const [packs, setPacks] = useState<Pack[]>([]);
  const [active, setActive] = useState<string[]>([]);
  const [wrong, setWrong] = useState("");
  const [correct, setCorrect] = useState("");
  const wrong_field = useRef<HTMLInputElement>(null);

  const reload_dictionary = async () => {
    try {
      const reply = await json_if_ok<DictionaryReply>(await cloud.get_dictionary());
      if (!reply) return;
      setTerms(reply.terms ?? {});
      await commands.set_vocabulary(vocabulary_text(terms_for_vocabulary(reply))).catch(() => {});
    } catch {
      // shows what the next reload returns
    }
  };

  const load_packs = async () => {
    try {
      setPacks((await json_whatever_status<PackListReply>(await cloud.get_packs()))?.packs ?? []);
    } catch {
      setPacks([]);
    }
    try {
      setActive((await json_whatever_status<DictionaryReply>(await cloud.get_dictionary()))?.active_packs ?? []);
    } catch {
      setActive([]);
    }
  };

  use_connected_reload(() => {
    void reload_dictionary();
    void load_packs();
  });

  const can_add = wrong.trim() !== "" && correct.trim() !== "";
  const add = async () => {
    if (!(await add_personal_entry(wrong, correct, uid, profile_documents))) return;
    setWrong("");
    setCorrect("");
    await reload_dictionary();
  };
  const remove = async (entry: string) => {
    await remove_personal_entry(entry, uid, profile_documents);
    await reload_dictionary();
  };
  const toggle = (pack: string) => {
    const next = toggled_packs(active, pack);
    setActive(next);
    void save_active_packs(next, uid, profile_documents);
  };

  const entries = Object.entries(terms);
  return (
    <div class="mx-auto max-w-[860px] px-10 py-10">
      <div class="flex items-center justify-between">
        <h1 class="text-[30px] font-semibold tracking-tight">Dictionary</h1>
        <button class="btn-primary flex items-center gap-1.5 px-3.5 py-1.5 text-[13px]" onClick={() => wrong_field.current?.focus()}>
          <PlusIcon size={14} /> Add new
        </button>
      </div>

      {packs.length > 0 && (
        <section class="mt-8">
          <h2 class="text-[16px] font-semibold">Industry Vocabulary</h2>
          <p class="mt-1 text-[13px] text-muted">Enable packs to improve recognition of domain-specific terms.</p>
          <div class="mt-4 grid grid-cols-2 gap-3">
            {packs.map((pack) => (
              <PackCard key={pack.id} pack={pack} active={active.includes(pack.id)} onToggle={() => toggle(pack.id)} />
            ))}
          </div>
        </section>
      )}

      <div class="banner-card mt-8 p-6">
        <h2 class="text-[16px] font-semibold">Personal Dictionary</h2>
        <p class="mt-1 text-[13px] text-secondary">
          Add your name, company, client names, or custom terms. These sync across devices and override industry pack terms.
        </p>
      </div>

      <div class="mt-4 flex items-center gap-3">
        <input
          ref={wrong_field}
          class="text-input flex-1 px-3.5 py-2.5 text-[14px]"
          placeholder="Misheard word"
          value={wrong}
          onInput={(event) => setWrong((event.currentTarget as HTMLInputElement).value)}
        />
        <span class="text-[13px] text-muted">to</span>
        <input
          class="text-input flex-1 px-3.5 py-2.5 text-[14px]"
          placeholder="Correct spelling"
          value={correct}
          onInput={(event) => setCorrect((event.currentTarget as HTMLInputElement).value)}
          onKeyDown={(event) => event.key === "Enter" && can_add && void add()}
        />
        <button class="btn-primary px-4 py-2.5 text-[13px]" disabled={!can_add} onClick={() => void add()}>Add</button>
      </div>

      <div class="card mt-4 p-2">
        {entries.length === 0 ? (
          <p class="px-4 py-6 text-center text-[13px] text-muted">
            No personal dictionary entries yet. Add your name, company, or client names above.
          </p>
        ) : (
          entries.map(([misheard, spelling]) => (
            <div key={misheard} class="group flex items-center gap-3 rounded-xl px-4 py-2.5 hover:bg-white/3" data-testid="dictionary-row">
              <span class="min-w-0 max-w-[45%] wrap-anywhere text-[14px] text-muted">{misheard}</span>
              <span class="shrink-0 text-[12px] text-muted">to</span>
              <span class="min-w-0 flex-1 wrap-anywhere text-[14px] text-white">{spelling}</span>
              <RemoveButton onClick={() => void remove(misheard)} />
            </div>
          ))
        )}
      </div>
    </div>
  );
}
