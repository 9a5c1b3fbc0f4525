import { useEffect, useState } from "preact/hooks";
import { use_store } from "../../shared/use-store";
import { cloud, json_whatever_status, type ConfigReply } from "../cloud/api";
import { Switch } from "../components/switch";
import { ShortcutEditor } from "../shortcuts/shortcut-editor";
import { appStore } from "../store/app-store";
import { LocalModelRow } from "./local-model-row";
import { ENGINES, LANGUAGES, REWRITE_STYLES, TRANSLATE_SOURCES, TRANSLATE_TARGETS } from "./options";
import { Row, Section, Select } from "./rows";

const LEGEND = [
  ["Fn", "Normal dictation"],
  ["Fn+Ctrl", "Professional rewrite"],
  ["Fn+Alt", "Translate"],
  ["Fn+Ctrl+Alt", "Translate + Rewrite"],
];

function CleanupRow() {
  const [on, setOn] = useState(true);
  useEffect(() => {
    cloud
      .get_config()
      .then((reply) => json_whatever_status<ConfigReply>(reply))
      .then((config) => setOn(config?.processing_enabled === true))
      .catch(() => {});
  }, []);
  const toggle = (next: boolean) => {
    setOn(next);
    cloud.patch_config({ llm_enabled: next }).catch(() => {});
  };
  return (
    <Row
      title="AI Text Cleanup"
      description={
        on
          ? "Cleans punctuation, capitalization, filler words. Adds ~300ms."
          : "Raw Whisper output only. Fastest mode, no text modification risk."
      }
    >
      <Switch on={on} onChange={toggle} label="AI Text Cleanup" />
    </Row>
  );
}

export function GeneralTab() {
  const settings = use_store(appStore, (s) => s.settings);
  const update = appStore.getState().updateSettings;
  return (
    <>
      <Section title="Shortcuts">
        <ShortcutEditor />
      </Section>
      <Section title="Dictation">
        <div class="card divide-y divide-white/6">
          <Row title="Language" description={settings.language || "Auto-detect"}>
            <Select label="Language" value={settings.language} options={LANGUAGES} onChange={(language) => update({ language })} />
          </Row>
          <Row title="Transcription Engine" description="Dictation processing mode">
            <Select
              label="Transcription Engine"
              value={settings.sttProvider}
              options={ENGINES}
              onChange={(sttProvider) => update({ sttProvider })}
            />
          </Row>
          {settings.sttProvider === "local" && <LocalModelRow />}
          <CleanupRow />
        </div>
      </Section>
      <Section title="Translation & Rewrite">
        <div class="card divide-y divide-white/6">
          <Row title="Translate From" description="Source language for Fn+Alt translation">
            <Select
              label="Translate From"
              value={settings.translateSourceLanguage}
              options={TRANSLATE_SOURCES}
              onChange={(translateSourceLanguage) => update({ translateSourceLanguage })}
            />
          </Row>
          <Row title="Translate To" description="Output language for translation">
            <Select
              label="Translate To"
              value={settings.translateTargetLanguage || "English"}
              options={TRANSLATE_TARGETS}
              onChange={(translateTargetLanguage) => update({ translateTargetLanguage })}
            />
          </Row>
          <Row title="Rewrite Style" description="Tone for Fn+Ctrl professional rewrite">
            <Select
              label="Rewrite Style"
              value={settings.rewriteStyle || "professional"}
              options={REWRITE_STYLES}
              onChange={(rewriteStyle) => update({ rewriteStyle })}
            />
          </Row>
        </div>
        <p class="mt-3 px-1 text-[11px] text-muted">
          {LEGEND.map(([keys, mode], i) => (
            <span key={keys}>
              {i > 0 && "\u00a0\u00a0\u00a0"}
              <span class="text-[#22d3ee]">{keys}</span> — {mode}
            </span>
          ))}
        </p>
      </Section>
    </>
  );
}
