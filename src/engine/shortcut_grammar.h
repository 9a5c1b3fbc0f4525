#pragma once
// Shortcut strings as the settings store them: "fn", "hold:<modifiers>", or
// modifiers and one key joined by "+" ("ctrl+shift+Space").
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "platform/global_shortcuts.h"

using ParsedShortcut = KeyCombination;

inline constexpr std::string_view FN_SHORTCUT = "fn";
inline constexpr std::string_view HOLD_PREFIX = "hold:";

// A key combination, or "Unknown modifier: {}" / "Unsupported key: {}".
std::expected<ParsedShortcut, std::string> parse_shortcut(std::string_view text);

// The CGEventFlags mask of the modifier names of a hold (the text after
// "hold:"); unknown names are skipped, so 0 means no hold.
std::uint64_t parse_modifier_flags(std::string_view text);

// True when `shortcut` parses to exactly these modifiers and this key.
bool shortcut_matches(const ShortcutModifiers& modifiers, std::string_view key, std::string_view shortcut);

bool is_hold_shortcut(std::string_view shortcut);
