#pragma once
// The dictate and command shortcuts as global shortcuts: registration from
// DICTATE_SHORTCUT and COMMAND_SHORTCUT (a "hold:" dictate shortcut becomes
// the key listener's modifier hold instead), the handler that turns presses
// and releases into trigger tasks, and the page commands that change them.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"
#include "core/app_handle.h"
#include "platform/global_shortcuts.h"
#include "shell/settings_store.h"

inline constexpr std::string_view DEFAULT_DICTATE_SHORTCUT = "ctrl+shift+Space";
inline constexpr std::string_view DEFAULT_COMMAND_SHORTCUT = "ctrl+shift+KeyE";

// What registering both shortcuts gave: each one's error, if it failed.
// Registration goes on past a failure, so one bad shortcut leaves the other
// working.
struct ShortcutRegistration {
    std::optional<std::string> dictate_error;
    std::optional<std::string> command_error;

    explicit operator bool() const { return !dictate_error && !command_error; }
    // The first failure, as the page is told it.
    const std::string& error() const { return dictate_error ? *dictate_error : *command_error; }
};

ShortcutRegistration register_shortcuts(const AppHandle& handle);

// Hands the modifier names of a "hold:" shortcut (the text after "hold:") to
// the key listener; names that give no mask change nothing.
void configure_modifier_hold(std::string_view names);

// Installed with the global-shortcut service; runs on the main thread and
// never waits for the tasks it starts.
void global_shortcut_handler(const AppHandle& handle, const KeyCombination& fired, ShortcutState state);

// Page command bodies.
// The two that change the settings answer once the change is on disk.
void change_shortcut(const AppHandle& handle, std::string_view action, std::string_view shortcut,
                     SettingsAnswer answer);
void reset_shortcuts(const AppHandle& handle, SettingsAnswer answer);
Json suspend_shortcuts(const AppHandle& handle);
Json resume_shortcuts(const AppHandle& handle);
