#pragma once
// System-wide key combinations: registered by modifiers and a physical key,
// reported on the main thread at every press and every release. A key held
// down is reported once, however often the keyboard repeats it.
#include <expected>
#include <functional>
#include <string>

struct ShortcutModifiers {
    bool alt = false;
    bool control = false;
    bool shift = false;
    bool super = false;  // the Command key
    bool operator==(const ShortcutModifiers&) const = default;
};

struct KeyCombination {
    ShortcutModifiers modifiers;
    std::string key;  // a W3C UI Events key code: "Space", "KeyE", "F5", "Digit1", ...
    bool operator==(const KeyCombination&) const = default;
};

enum class ShortcutState { pressed, released };

// Called on the main thread with the combination as it was registered.
using ShortcutHandler = std::function<void(const KeyCombination&, ShortcutState)>;

// Connects the service to the desktop's main loop; from then on registered
// combinations reach `handler`.
std::expected<void, std::string> install_global_shortcut_service(ShortcutHandler handler);

// The error says why the combination cannot be had (another program holds
// it, no key of the keyboard is that key, the service is not installed).
std::expected<void, std::string> register_global_shortcut(const KeyCombination& combination);

std::expected<void, std::string> unregister_all_global_shortcuts();
