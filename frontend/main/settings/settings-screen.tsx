import { useState } from "preact/hooks";
import { use_scroll_to_top } from "../shell/use-scroll-to-top";
import { AccountTab, PrivacyTab } from "./account-tabs";
import { GeneralTab } from "./general-tab";
import { SystemTab } from "./system-tab";

const TABS = { General: GeneralTab, System: SystemTab, Account: AccountTab, "Data and Privacy": PrivacyTab };
type TabName = keyof typeof TABS;

export function SettingsScreen() {
  const [tab, setTab] = useState<TabName>("General");
  const Tab = TABS[tab];
  const tab_area = use_scroll_to_top<HTMLDivElement>(tab);
  return (
    <div class="flex h-full">
      <div class="w-[180px] shrink-0 border-r border-white/6 px-3 py-10">
        <p class="px-3 text-[13px] font-medium uppercase tracking-[0.12em] text-muted">Settings</p>
        <div class="mt-3 flex flex-col gap-1">
          {(Object.keys(TABS) as TabName[]).map((name) => (
            <button
              key={name}
              aria-current={name === tab ? "page" : undefined}
              class={`rounded-lg px-3 py-2 text-left text-[13px] ${name === tab ? "bg-white/8 text-white" : "text-secondary hover:text-white"}`}
              onClick={() => setTab(name)}
            >
              {name}
            </button>
          ))}
        </div>
      </div>
      <div ref={tab_area} class="min-w-0 flex-1 overflow-y-auto px-10 py-10">
        <div class="max-w-[640px] screen-in" key={tab}>
          <h2 class="text-[24px] font-semibold">{tab}</h2>
          <Tab />
        </div>
      </div>
    </div>
  );
}
