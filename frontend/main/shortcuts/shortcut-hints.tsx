// Hints that name the dictation shortcut the user has, not the default.
import { Fragment, type ComponentType } from "preact";
import { use_store } from "../../shared/use-store";
import { appStore } from "../store/app-store";
import { key_caps, shortcut_words } from "./shortcut-rules";

// Fn always starts a dictation, so it is named beside the user's own shortcut.
export function dictate_hint(shortcut: string): string {
  return shortcut === "fn" ? "Hold Fn to start dictating" : `Hold Fn or ${shortcut_words(shortcut)} to start dictating`;
}

export function DictateHint({ class: className }: { class?: string }) {
  const shortcut = use_store(appStore, (s) => s.dictateShortcut);
  return <p class={className} data-testid="dictate-hint">{dictate_hint(shortcut)}</p>;
}

// The keys of the dictation shortcut, each drawn by `Key`, joined by "+".
export function DictateKeys({ Key }: { Key: ComponentType<{ label: string }> }) {
  const shortcut = use_store(appStore, (s) => s.dictateShortcut);
  const { caps } = key_caps(shortcut);
  return (
    <>
      {caps.map((cap, i) => (
        <Fragment key={i}>
          {i > 0 && "+"}
          <Key label={cap === "fn" ? "Fn" : cap} />
        </Fragment>
      ))}
    </>
  );
}
