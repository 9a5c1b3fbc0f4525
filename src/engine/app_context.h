#pragma once
// Which application is in front: its identifier is saved when a recording
// starts so that it can be brought back before the paste, and its name and
// window title describe the context of a dictation.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"
#include "core/locked.h"

inline Locked<std::optional<std::string>> PREVIOUS_APP;  // never cleared once set
inline Locked<std::uint64_t> PREVIOUS_WINDOW{0};         // the window of PREVIOUS_APP that was in front; 0 = none

// Back to the start; for the tests' reset of the process state.
inline void reset_app_context_state() {
    PREVIOUS_APP.set(std::nullopt);
    PREVIOUS_WINDOW.set(0);
}

enum class AppCategory {
    email,
    messaging,
    code,
    terminal,
    browser,
    document,
    other,
};

struct AppContext {
    std::string app_name;      // "Unknown" when the desktop named none
    std::string window_title;  // "Unknown" when the window has none
    AppCategory category;
};

// The lower-case JSON form: "email", "messaging", ...
std::string_view category_json_name(AppCategory category);

// Keyword tests on the lower-cased name and title; the first that holds
// decides.
AppCategory classify_app(std::string_view app_name_lower, std::string_view window_title_lower);

// {"app_name":...,"window_title":...,"category":...} in that order, compact.
std::string serialize_app_context(const AppContext& context);
Json app_context_json(const AppContext& context);

// Starts a short-lived thread that records the front application's
// identifier in PREVIOUS_APP and its focused window in PREVIOUS_WINDOW, and
// returns at once.
void save_foreground_app();

// The body of that thread. Our own windows and empty answers leave
// PREVIOUS_APP as it was.
void save_foreground_app_thread();

// Records window `id` of the application `identifier` as the one to return
// to, with the same rule: our own identifier and an empty one change nothing.
void remember_previous_window(std::uint64_t id, std::string_view identifier);

// Brings the saved window back to the front (or, once it is gone, the saved
// application's top window) and gives it 80 ms to take the focus; returns at
// once when none was ever saved or the saved window still has the focus.
void refocus_previous_app();

// Whether the focused window is a terminal emulator's, whose paste and copy
// chords differ from other applications' and in which Ctrl+C interrupts the
// running program.
bool front_window_is_terminal();

// Page command get_context: the front application as an AppContext object;
// fails only when the desktop cannot be asked at all.
std::expected<Json, std::string> get_context();
