#pragma once
// The dictate and command shortcuts in use, as the settings or a page gave
// them; empty until start-up sets them.
#include <atomic>
#include <optional>
#include <string>

#include "core/locked.h"

inline Locked<std::optional<std::string>> DICTATE_SHORTCUT;
inline Locked<std::optional<std::string>> COMMAND_SHORTCUT;

// The dictate combination's press came and its release has not yet.
inline std::atomic<bool> DICTATE_GRAB_HELD{false};

// Back to the start; for the tests' reset of the process state.
inline void reset_shortcut_state() {
    DICTATE_SHORTCUT.set(std::nullopt);
    COMMAND_SHORTCUT.set(std::nullopt);
    DICTATE_GRAB_HELD = false;
}
