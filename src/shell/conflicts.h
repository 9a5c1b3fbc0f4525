#pragma once
// Other dictation applications that listen for the same kind of hotkeys: are
// they running, a warning at start-up, and quitting them on request. Also the
// one way the core posts a system notification.
#include <array>
#include <expected>
#include <string>
#include <string_view>
#include "core/json.h"
#include "core/app_handle.h"

struct ConflictingApp {
    std::string_view display_name;
    std::string_view process_name;  // what pgrep -x looks for
    std::string_view bundle_id;     // the window class asked to quit
};

inline constexpr std::array<ConflictingApp, 2> CONFLICTING_APPS{{
    {"Wispr Flow", "Wispr Flow", "com.electron.wispr-flow"},
    {"Superwhisper", "superwhisper", "com.superwhisper.superwhisper"},
}};

// Whether a process of exactly this name runs; false when pgrep cannot run.
bool is_running(std::string_view process_name);

// Start-up: a warning line, the "app-conflict" event and a notification for
// every conflicting application that runs.
void warn_about_conflicting_apps(const AppHandle& handle);

// Page command detect_conflicting_apps: the display names of those running.
Json detect_conflicting_apps();

// Page command kill_conflicting_apps: asks each running one to quit, forces
// those that ignore it; the display names of those seen gone afterwards.
// Blocks for 1.5 s or more per running application.
Json kill_conflicting_apps();

// Posts a notification titled "Quendrava"; callers may ignore the outcome.
// Callable from any thread.
std::expected<void, std::string> show_notification(const AppHandle& handle, std::string_view body);
