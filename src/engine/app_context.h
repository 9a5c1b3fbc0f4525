#pragma once
// Which application is in front: its name and window title describe the
// context of a dictation, and a terminal emulator is pasted into its own way.
#include <expected>
#include <string>
#include <string_view>

#include "core/json.h"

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

// Whether the focused window is a terminal emulator's, whose paste and copy
// chords differ from other applications' and in which Ctrl+C interrupts the
// running program.
bool front_window_is_terminal();

// Page command get_context: the front application as an AppContext object;
// fails only when the desktop cannot be asked at all.
std::expected<Json, std::string> get_context();
