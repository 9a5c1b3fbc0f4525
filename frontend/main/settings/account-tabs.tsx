import { use_store } from "../../shared/use-store";
import { useAuth } from "../auth/auth-context";
import { Switch } from "../components/switch";
import { STORAGE_CHOICES, type StorageChoice } from "../logic/privacy";
import { appStore } from "../store/app-store";
import { Row, Section, Select } from "./rows";

export function AccountTab() {
  const { user, profile, signOut } = useAuth();
  return (
    <>
      <Section title="Profile">
        <div class="card divide-y divide-white/6">
          <Row title="Name">
            <span class="text-[13px] text-secondary">{profile?.displayName || user?.displayName || "—"}</span>
          </Row>
          <Row title="Email">
            <span class="text-[13px] text-secondary">{profile?.email || user?.email || "—"}</span>
          </Row>
        </div>
      </Section>
      <button
        class="mt-6 rounded-xl border border-red-500/20 px-4 py-2 text-[13px] text-red-400 hover:bg-red-500/5"
        onClick={() => void signOut().catch((error) => console.error("[Auth] Sign out failed:", error))}
      >
        Sign out
      </button>
    </>
  );
}

const STORAGE_OPTIONS = STORAGE_CHOICES.map((label) => ({ value: label, label }));

export function PrivacyTab() {
  const privacy = use_store(appStore, (s) => s.privacy);
  const update = appStore.getState().updatePrivacy;
  return (
    <Section title="Privacy">
      <div class="card divide-y divide-white/6">
        <Row title="Privacy Mode" description="When enabled, no dictation data will be stored or used for model training">
          <Switch on={privacy.privacyMode} onChange={(on) => update({ privacyMode: on })} label="Privacy Mode" />
        </Row>
        <Row title="Context awareness" description="Allow Quendrava to use text context from the active app for better accuracy">
          <Switch on={privacy.contextAwareness} onChange={(on) => update({ contextAwareness: on })} label="Context awareness" />
        </Row>
        <Row title="Local data storage" description="Control how your transcripts are stored">
          <Select
            label="Local data storage"
            value={privacy.storage}
            options={STORAGE_OPTIONS}
            onChange={(storage) => update({ storage: storage as StorageChoice })}
          />
        </Row>
      </div>
    </Section>
  );
}
