import { useEffect, useRef, useState } from "preact/hooks";
import { commands } from "../../shared/commands";
import { autostart, process_control, updater } from "../../shared/services";
import { use_store } from "../../shared/use-store";
import { Switch } from "../components/switch";
import { appStore } from "../store/app-store";
import { APP_VERSION } from "./options";
import { Row, Section } from "./rows";

export const UPDATE_STATUS_CLEAR_MS = 5000;

function AccessibilityRow() {
  const [granted, setGranted] = useState<boolean | null>(null);
  useEffect(() => {
    commands
      .check_accessibility_permission()
      .then((answer) => setGranted(answer === true))
      .catch(() => setGranted(null));
  }, []);
  return (
    <Row title="Accessibility" description="Required for auto-pasting text into apps" testid="accessibility-row">
      {granted === null ? (
        <span class="text-[13px] text-muted">Checking...</span>
      ) : granted ? (
        <span class="rounded-full bg-emerald-400/10 px-2.5 py-1 text-[12px] font-medium text-emerald-400">Granted</span>
      ) : (
        <div class="flex items-center gap-2">
          <span class="rounded-full bg-red-500/10 px-2.5 py-1 text-[12px] font-medium text-red-400">Not granted</span>
          <button class="btn-secondary px-3 py-1.5 text-[12px]" onClick={() => void commands.open_accessibility_settings().catch(() => {})}>
            Open Settings
          </button>
        </div>
      )}
    </Row>
  );
}

function LaunchAtLoginRow() {
  const [enabled, setEnabled] = useState<boolean | null>(null);
  useEffect(() => {
    autostart
      .is_enabled()
      .then((answer) => setEnabled(answer === true))
      .catch(() => setEnabled(false));
  }, []);
  if (enabled === null) return null;
  const toggle = async (next: boolean) => {
    try {
      await (next ? autostart.enable() : autostart.disable());
      setEnabled(next);
    } catch {
      // keeps the old state
    }
  };
  return (
    <Row title="Launch at login" description="Start Quendrava automatically when you log in">
      <Switch on={enabled} onChange={(next) => void toggle(next)} label="Launch at login" />
    </Row>
  );
}

function UpdateRow() {
  const [status, setStatus] = useState("");
  const clear_timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(clear_timer.current), []);

  const check = async () => {
    clearTimeout(clear_timer.current);
    setStatus("Checking...");
    try {
      const offer = await updater.check();
      if (offer) {
        setStatus(`Update available: v${offer.version}`);
        const notes = offer.notes || "Bug fixes and improvements";
        if (window.confirm(`Update to v${offer.version}?\n\n${notes}`)) {
          setStatus("Downloading...");
          await updater.download_and_install();
          await process_control.restart();
        }
      } else {
        setStatus("You're on the latest version");
      }
    } catch {
      setStatus("Update check failed");
    }
    clear_timer.current = setTimeout(() => setStatus(""), UPDATE_STATUS_CLEAR_MS);
  };

  return (
    <Row title="App version" description={`v${APP_VERSION}`}>
      <div class="flex items-center gap-3">
        {status && <span class="text-[12px] text-secondary" data-testid="update-status">{status}</span>}
        <button class="btn-secondary px-3 py-1.5 text-[12px]" onClick={() => void check()}>Check for updates</button>
      </div>
    </Row>
  );
}

export function SystemTab() {
  const settings = use_store(appStore, (s) => s.settings);
  const update = appStore.getState().updateSettings;
  return (
    <>
      <Section title="Permissions">
        <div class="card">
          <AccessibilityRow />
        </div>
      </Section>
      <Section title="App settings">
        <div class="card divide-y divide-white/6">
          <LaunchAtLoginRow />
          <Row title="Auto-inject text">
            <Switch on={settings.autoInject} onChange={(autoInject) => update({ autoInject })} label="Auto-inject text" />
          </Row>
          <Row title="Dictation sounds">
            <Switch on={settings.soundEnabled} onChange={(soundEnabled) => update({ soundEnabled })} label="Dictation sounds" />
          </Row>
          <Row title="Show indicator overlay">
            <Switch
              on={settings.indicatorEnabled}
              onChange={(indicatorEnabled) => update({ indicatorEnabled })}
              label="Show indicator overlay"
            />
          </Row>
        </div>
      </Section>
      <Section title="Updates">
        <div class="card">
          <UpdateRow />
        </div>
      </Section>
    </>
  );
}
