#include "engine/global_shortcuts.h"

#include <optional>

#include "core/log.h"
#include "core/log_value.h"
#include "core/runtime.h"
#include "engine/key_listener_state.h"
#include "engine/shortcut_grammar.h"
#include "engine/dictation.h"
#include "engine/key_listener.h"
#include "engine/shortcut_state.h"
#include "shell/settings_store.h"

namespace {
// An absent or empty stored string counts as no shortcut.
std::optional<std::string> stored(const Locked<std::optional<std::string>>& value) {
    std::optional<std::string> text = value.copy();
    if (text && text->empty()) return std::nullopt;
    return text;
}

// A hold that was held when its watch is reset would never see its
// release: the recording it started is dropped instead of left running.
void reset_modifier_hold(const AppHandle& handle) {
    MODHOLD_FLAGS.store(0);
    MODHOLD_BROKEN.store(false);
    if (MODHOLD_ACTIVE.exchange(false)) trigger_withdrawn(handle, Trigger::modifier_hold);
    log_line("[ModHold] Watching for modifier flags: 0x{:X}", 0);
}

// Likewise for the dictate combination: its grab goes with the old
// registrations, and the release of its keys with it.
void withdraw_held_dictate_grab(const AppHandle& handle) {
    if (DICTATE_GRAB_HELD.exchange(false)) trigger_withdrawn(handle, Trigger::push_to_talk);
}

// The owner of the dictation decides what the press or release means. In
// toggle mode the release of the keys means nothing (the press that started
// the recording is let go at once); in push-to-talk mode it is a stop, which
// also ends a recording begun in toggle mode before the switch.
void handle_dictate(const AppHandle& handle, ShortcutState state) {
    DICTATE_GRAB_HELD.store(state == ShortcutState::pressed);
    const bool toggle = current_settings().recording_mode == "toggle";
    if (state == ShortcutState::pressed) {
        dictate_pressed(handle, toggle ? Trigger::toggle : Trigger::push_to_talk);
    } else if (!toggle) {
        dictate_released(handle, Trigger::push_to_talk, Release::held, std::chrono::milliseconds(0));
    }
}

constexpr std::string_view RESERVED_WITH_COMMAND[] = {
    "KeyA", "KeyC", "KeyF", "KeyH", "KeyM", "KeyN", "KeyO", "KeyP", "KeyQ",
    "KeyS", "KeyT", "KeyV", "KeyW", "KeyX", "KeyZ", "Space", "Tab",
};

bool is_reserved(const ParsedShortcut& shortcut) {
    if (shortcut.modifiers != ShortcutModifiers{.super = true}) return false;
    for (std::string_view key : RESERVED_WITH_COMMAND) {
        if (shortcut.key == key) return true;
    }
    return false;
}

// Sends `result` once the settings holding the change are on disk; a refusal
// goes first, a failed write next.
SettingsSaved answer_once_saved(SettingsAnswer answer, std::expected<Json, std::string> result) {
    return [answer = std::move(answer), result = std::move(result)](std::expected<AppSettings, std::string> written) {
        if (result && !written) return answer(std::unexpected(written.error()));
        answer(result);
    };
}

std::expected<void, std::string> validate_new_shortcut(std::string_view shortcut) {
    if (shortcut == FN_SHORTCUT || is_hold_shortcut(shortcut)) return {};
    auto parsed = parse_shortcut(shortcut);
    if (!parsed) return std::unexpected(fmt::format("Invalid shortcut '{}': {}", shortcut, parsed.error()));
    if (is_reserved(*parsed)) {
        return std::unexpected(fmt::format("Cmd+{} is a system shortcut and cannot be used.", parsed->key));
    }
    return {};
}
}  // namespace

void configure_modifier_hold(std::string_view names) {
    std::uint64_t mask = parse_modifier_flags(names);
    if (mask == 0) return;
    MODHOLD_FLAGS.store(mask);
    MODHOLD_ACTIVE.store(false);
    MODHOLD_BROKEN.store(false);
    log_line("[ModHold] Watching for modifier flags: 0x{:X}", mask);
    log_line("[Shortcut] Modifier-hold configured: {}", log_value(names));
}

ShortcutRegistration register_shortcuts(const AppHandle& handle) {
    (void)unregister_all_global_shortcuts();
    suspend_key_triggers(false);
    withdraw_held_dictate_grab(handle);
    reset_modifier_hold(handle);
    ShortcutRegistration outcome;

    std::optional<std::string> dictate = stored(DICTATE_SHORTCUT);
    std::optional<std::string> command = stored(COMMAND_SHORTCUT);

    if (dictate) {
        if (*dictate == FN_SHORTCUT) {
            log_line("[Shortcut] Dictation uses Fn key (CGEventTap, not global-shortcut)");
        } else if (is_hold_shortcut(*dictate)) {
            configure_modifier_hold(std::string_view(*dictate).substr(HOLD_PREFIX.size()));
        } else {
            auto parsed = parse_shortcut(*dictate);
            if (!parsed) {
                outcome.dictate_error = "Bad dictate shortcut: " + parsed.error();
            } else if (auto registered = register_global_shortcut(*parsed); !registered) {
                outcome.dictate_error = "Register dictate failed: " + registered.error();
            } else {
                log_line("[Shortcut] Registered dictation: {}", log_value(*dictate));
            }
        }
    }

    // Each shortcut stands alone: one that fails leaves the other working.
    if (command) {
        auto parsed = parse_shortcut(*command);
        if (!parsed) {
            outcome.command_error = "Bad command shortcut: " + parsed.error();
        } else if (!dictate || *command != *dictate) {
            // When both strings are the same, the one registration serves both.
            if (auto registered = register_global_shortcut(*parsed); !registered) {
                outcome.command_error = "Register command failed: " + registered.error();
            } else {
                log_line("[Shortcut] Registered command: {}", log_value(*command));
            }
        }
    }
    return outcome;
}

void global_shortcut_handler(const AppHandle& handle, const KeyCombination& fired, ShortcutState state) {
    std::optional<std::string> dictate = stored(DICTATE_SHORTCUT);
    std::optional<std::string> command = stored(COMMAND_SHORTCUT);
    bool is_dictate = dictate && shortcut_matches(fired.modifiers, fired.key, *dictate);
    bool is_command = command && shortcut_matches(fired.modifiers, fired.key, *command);

    if (is_dictate) {
        handle_dictate(handle, state);
    } else if (is_command && state == ShortcutState::pressed) {
        command_pressed(handle);
    }
}

void change_shortcut(const AppHandle& handle, std::string_view action, std::string_view shortcut,
                     SettingsAnswer answer) {
    // Logged before they are checked: page input, so escaped and bounded.
    log_line("[Shortcut] Changing {} to: {}", log_value(action), log_value(shortcut));
    auto refuse = [&](std::string error) { answer(std::unexpected(std::move(error))); };
    if (auto valid = validate_new_shortcut(shortcut); !valid) return refuse(valid.error());

    bool dictate = action == "dictate";
    if (!dictate && action != "command") {
        return refuse(fmt::format("Unknown action: {}. Use 'dictate' or 'command'.", action));
    }
    // Command mode starts and ends by presses of a key combination: neither
    // the Fn key nor a modifier hold can serve it.
    if (!dictate && (shortcut == FN_SHORTCUT || is_hold_shortcut(shortcut))) {
        return refuse("Command mode needs a key combination: the Fn key and modifier holds work for dictation only.");
    }
    std::optional<std::string> other = (dictate ? COMMAND_SHORTCUT : DICTATE_SHORTCUT).copy();
    if (other && *other == shortcut) {
        return refuse(dictate ? "This shortcut is already used for Command Mode. Change that one first."
                              : "This shortcut is already used for Push to Talk. Change that one first.");
    }

    (dictate ? DICTATE_SHORTCUT : COMMAND_SHORTCUT).set(std::string(shortcut));
    std::expected<Json, std::string> result = Json(std::string(shortcut));
    if (auto registered = register_shortcuts(handle); !registered) {
        result = std::unexpected(registered.error());
    } else {
        log_line("[Shortcut] {} changed to: {}", log_value(action), log_value(shortcut));
    }
    merge_settings(Json{{dictate ? "dictate_shortcut" : "command_shortcut", std::string(shortcut)}},
                   answer_once_saved(std::move(answer), std::move(result)));
}

void reset_shortcuts(const AppHandle& handle, SettingsAnswer answer) {
    DICTATE_SHORTCUT.set(std::string(DEFAULT_DICTATE_SHORTCUT));
    COMMAND_SHORTCUT.set(std::string(DEFAULT_COMMAND_SHORTCUT));
    std::expected<Json, std::string> result = Json(nullptr);
    if (auto registered = register_shortcuts(handle); !registered) {
        result = std::unexpected(registered.error());
    } else {
        log_line("[Shortcut] Reset to defaults");
    }
    merge_settings(Json{{"dictate_shortcut", DEFAULT_DICTATE_SHORTCUT}, {"command_shortcut", DEFAULT_COMMAND_SHORTCUT}},
                   answer_once_saved(std::move(answer), std::move(result)));
}

Json suspend_shortcuts(const AppHandle&) {
    (void)unregister_all_global_shortcuts();
    suspend_key_triggers(true);
    log_line("[Shortcut] Suspended — key capture mode");
    return nullptr;
}

Json resume_shortcuts(const AppHandle& handle) {
    if (auto registered = register_shortcuts(handle); registered) {
        log_line("[Shortcut] Resumed");
    } else {
        log_line("[Shortcut] Failed to resume: {}", registered.error());
    }
    return nullptr;
}
