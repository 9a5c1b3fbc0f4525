import { useState } from "preact/hooks";
import { useAuth } from "../auth/auth-context";
import { Switch } from "../components/switch";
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

const STORAGE_CHOICES = ["Store data locally", "Auto-delete every 24 hours", "Never store data"].map((label) => ({ value: label, label }));
const noop = () => {};

// Shows choices only; nothing here is stored or sent.
export function PrivacyTab() {
  const [storage, setStorage] = useState(STORAGE_CHOICES[0]!.value);
  return (
    <Section title="Privacy">
      <div class="card divide-y divide-white/6">
        <Row title="Privacy Mode" description="When enabled, no dictation data will be stored or used for model training">
          <Switch on={false} onChange={noop} label="Privacy Mode" />
        </Row>
        <Row title="Context awareness" description="Allow Quendrava to use text context from the active app for better accuracy">
          <Switch on onChange={noop} label="Context awareness" />
        </Row>
        <Row title="Local data storage" description="Control how your transcripts are stored">
          <Select label="Local data storage" value={storage} options={STORAGE_CHOICES} onChange={setStorage} />
        </Row>
      </div>
    </Section>
  );
}
