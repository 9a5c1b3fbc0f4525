import { useEffect, useState } from "preact/hooks";
import { use_scroll_to_top } from "./use-scroll-to-top";
import type { ComponentType } from "preact";
import { useAuth } from "../auth/auth-context";
import { ONBOARDED_KEY } from "../auth/profile";
import { BookIcon, GearIcon, HistoryIcon, HomeIcon, SignOutIcon, SnippetIcon, StyleIcon, WandIcon } from "../components/icons";
import { Wordmark } from "../components/wordmark";
import { DictionaryScreen } from "../screens/dictionary";
import { HistoryScreen } from "../screens/history";
import { HomeScreen } from "../screens/home";
import { Onboarding } from "../screens/onboarding";
import { SnippetsScreen } from "../screens/snippets";
import { StyleScreen } from "../screens/style";
import { TransformsScreen } from "../screens/transforms";
import { SettingsScreen } from "../settings/settings-screen";
import { appStore } from "../store/app-store";
import { subscribe_core_events } from "./event-handlers";
import { run_recording_pollers } from "./recording-pollers";
import { Toasts } from "./toasts";

export const HEALTH_CHECK_MS = 10_000;

type ScreenName = "Home" | "History" | "Dictionary" | "Snippets" | "Style" | "Transforms" | "Settings";

const SCREENS: Record<ScreenName, ComponentType> = {
  Home: HomeScreen,
  History: HistoryScreen,
  Dictionary: DictionaryScreen,
  Snippets: SnippetsScreen,
  Style: StyleScreen,
  Transforms: TransformsScreen,
  Settings: SettingsScreen,
};

const NAVIGATION: { name: ScreenName; icon: ComponentType<{ size?: number }> }[] = [
  { name: "Home", icon: HomeIcon },
  { name: "History", icon: HistoryIcon },
  { name: "Dictionary", icon: BookIcon },
  { name: "Snippets", icon: SnippetIcon },
  { name: "Style", icon: StyleIcon },
  { name: "Transforms", icon: WandIcon },
];

function NavButton({ label, icon: Icon, selected, onClick, title }: {
  label: string;
  icon: ComponentType<{ size?: number }>;
  selected?: boolean;
  onClick: () => void;
  title?: string;
}) {
  return (
    <button
      type="button"
      title={title}
      aria-current={selected ? "page" : undefined}
      onClick={onClick}
      class={`flex w-full items-center gap-3 rounded-xl px-3 py-2 text-left text-[14px] transition-colors ${
        selected ? "bg-white/8 text-white" : "text-secondary hover:bg-white/4 hover:text-white"
      }`}
    >
      <Icon size={17} />
      {label}
    </button>
  );
}

export function Shell() {
  const { profile, signOut } = useAuth();
  const [screen, setScreen] = useState<ScreenName>("Home");
  const [onboarded, setOnboarded] = useState(() => localStorage.getItem(ONBOARDED_KEY) !== null);
  const main_area = use_scroll_to_top<HTMLElement>(screen);

  useEffect(() => {
    const check = () => void appStore.getState().checkServerHealth();
    // The stored choices first: the health check compares the service's copy with them.
    void appStore.getState().loadSettingsFromCore().then(check);
    const timer = setInterval(check, HEALTH_CHECK_MS);
    const release_events = subscribe_core_events();
    const stop_pollers = run_recording_pollers();
    return () => {
      clearInterval(timer);
      release_events();
      stop_pollers();
    };
  }, []);

  if (!onboarded) {
    return (
      <Onboarding
        onComplete={() => {
          localStorage.setItem(ONBOARDED_KEY, "true");
          setOnboarded(true);
        }}
      />
    );
  }

  const Screen = SCREENS[screen];
  return (
    <div class="flex h-full">
      <aside class="flex w-[240px] shrink-0 flex-col border-r border-white/6 px-4 py-6">
        <div class="px-3 pb-8">
          <Wordmark width={120} alt="quendrava" />
        </div>
        <nav class="flex flex-col gap-1">
          {NAVIGATION.map(({ name, icon }) => (
            <NavButton key={name} label={name} icon={icon} selected={screen === name} onClick={() => setScreen(name)} />
          ))}
        </nav>
        <div class="mt-auto flex flex-col gap-1">
          <NavButton label="Settings" icon={GearIcon} selected={screen === "Settings"} onClick={() => setScreen("Settings")} />
          <NavButton
            label="Sign out"
            icon={SignOutIcon}
            title={profile?.email || "Sign out"}
            onClick={() => void signOut().catch((error) => console.error("[Auth] Sign out failed:", error))}
          />
        </div>
      </aside>
      <main ref={main_area} class="min-w-0 flex-1 overflow-y-auto">
        <div class="screen-in h-full" key={screen}>
          <Screen />
        </div>
      </main>
      <Toasts />
    </div>
  );
}
