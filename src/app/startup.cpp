#include "app/startup.h"

#include <fmt/core.h>

#include "core/log.h"
#include "core/log_value.h"
#include "app/leftover_cleanup.h"
#include "app/startup_threads.h"
#include "desktop/services/autostart.h"
#include "engine/global_shortcuts.h"
#include "engine/key_listener.h"
#include "engine/key_listener_state.h"
#include "engine/shortcut_grammar.h"
#include "engine/shortcut_state.h"
#include "platform/global_shortcuts.h"
#include "platform/activity.h"
#include "shell/conflicts.h"
#include "shell/settings_state.h"
#include "shell/settings_store.h"
#include "shell/tray.h"
#include "speech/local_stt.h"

std::string settings_loaded_line(const std::string& path, const AppSettings& settings) {
    // The values come from the file, where pages may have stored any text.
    return fmt::format("[Settings] Loaded from {}: hotkey={}, mode={}, stt={}, llm={}, lang={}", path,
                       log_value(settings.hotkey_mode), log_value(settings.recording_mode),
                       log_value(settings.stt_provider), log_value(settings.llm_provider),
                       settings.language.empty() ? "auto" : log_value(settings.language));
}

std::expected<void, std::string> setup_app(const AppHandle& handle) {
    // Before anything reads or writes the data folder.
    remove_leftover_files();

    if (auto tray = create_tray_menu(handle); !tray) return std::unexpected(tray.error());

    // Held for the life of the process and never ended.
    static const ProcessActivity ACTIVITY =
        begin_process_activity(PERMANENT_ACTIVITY_OPTIONS, "Global shortcut listening and voice recording");
    log_line("[Startup] App Nap disabled — activity token leaked (permanent)");

    ensure_launch_at_login();

    // Loaded before the loop handles any event: the first window event waits for it.
    if (is_model_available()) {
        if (auto loaded = load_model(); loaded) {
            log_line("[Startup] Local STT loaded — on-device mode active");
        } else {
            log_line("[Startup] Local STT failed to load: {} — will use cloud server", loaded.error());
        }
    } else {
        log_line("[Startup] No local STT model — will use cloud server. Run download_whisper_model to enable "
                 "local mode.");
    }

    auto shortcut_handler = [handle](const KeyCombination& fired, ShortcutState state) {
        global_shortcut_handler(handle, fired, state);
    };
    if (auto installed = install_global_shortcut_service(shortcut_handler); !installed) {
        return std::unexpected(installed.error());
    }

    AppSettings settings = load_settings();
    log_line("{}", settings_loaded_line(settings_path().string(), settings));
    SETTINGS.set(settings);

    log_line("[Settings] Recording mode: {}, dictate={}, command={}", log_value(settings.recording_mode),
             log_value(settings.dictate_shortcut), log_value(settings.command_shortcut));
    DICTATE_SHORTCUT.set(settings.dictate_shortcut);
    COMMAND_SHORTCUT.set(settings.command_shortcut);

    // A shortcut that fails falls back alone; the other keeps the user's
    // choice. Only the values fall back: settings.json keeps the user's
    // choice for the next start.
    if (auto registered = register_shortcuts(handle); !registered) {
        if (registered.dictate_error) {
            log_line("[Shortcut] Failed to register: {} — falling back to defaults", *registered.dictate_error);
            DICTATE_SHORTCUT.set(std::string(DEFAULT_DICTATE_SHORTCUT));
        }
        if (registered.command_error) {
            log_line("[Shortcut] Failed to register: {} — falling back to defaults", *registered.command_error);
            COMMAND_SHORTCUT.set(std::string(DEFAULT_COMMAND_SHORTCUT));
        }
        (void)register_shortcuts(handle);
    }

    FN_PRESS_HANDLE = handle;
    FN_RELEASE_HANDLE = handle;
    MODHOLD_PRESS_HANDLE = handle;
    MODHOLD_RELEASE_HANDLE = handle;

    // From the record, not the fallback: a "hold:" shortcut in the file stays active.
    if (std::string_view dictate = settings.dictate_shortcut; dictate.starts_with(HOLD_PREFIX)) {
        configure_modifier_hold(dictate.substr(HOLD_PREFIX.size()));
    }

    KEY_EVENT_HANDLE = handle;

    // The banner tells the user the keys work: the grabs above are in effect
    // at the X server, and the tap listens before the banner is printed. The
    // thread only serves what the tap has heard, however late it gets to run.
    if (EventTap* tap = start_listening_for_keys()) {
        auto serve = [tap] { key_listener_thread(tap); };
        if (!run_thread_with_stack("key-listener", KEY_LISTENER_STACK_BYTES, serve, ThreadEnd::detach)) {
            return std::unexpected(std::string("Failed to spawn key listener thread"));
        }
    }

    log_line("[Quendrava] Started! Hold Fn or Ctrl+Shift+Space to dictate.");

    warn_about_conflicting_apps(handle);
    return {};
}
