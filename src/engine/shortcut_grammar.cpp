#include "engine/shortcut_grammar.h"

#include <optional>
#include <utility>
#include <vector>

#include "core/unicode_text.h"
#include "platform/event_tap.h"

namespace {
std::vector<std::string_view> split_at_plus(std::string_view text) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (true) {
        std::size_t plus = text.find('+', start);
        if (plus == std::string_view::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, plus - start));
        start = plus + 1;
    }
}

// The names compared here are ASCII, and no other character lower-cases to
// one of their letters on its own, so ASCII lower-casing decides the same.
std::string trimmed_lower(std::string_view piece) {
    std::string text = trim_white_space(piece);
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

bool add_modifier(ShortcutModifiers& modifiers, std::string_view name) {
    if (name == "alt" || name == "opt" || name == "option") modifiers.alt = true;
    else if (name == "ctrl" || name == "control") modifiers.control = true;
    else if (name == "shift") modifiers.shift = true;
    else if (name == "cmd" || name == "command" || name == "meta" || name == "super") modifiers.super = true;
    else return false;
    return true;
}

constexpr std::string_view NAMED_KEYS[] = {
    "Space",     "Enter",        "Tab",         "Escape",    "Backspace",  "Delete",    "Home",
    "End",       "PageUp",       "PageDown",    "ArrowUp",   "ArrowDown",  "ArrowLeft", "ArrowRight",
    "Minus",     "Equal",        "Quote",       "Comma",     "Period",     "Slash",     "Semicolon",
    "Backslash", "Backquote",    "BracketLeft", "BracketRight",
};

std::optional<std::string> key_code_of(std::string_view text) {
    if (text.size() == 1) {
        char c = text[0];
        if (c >= '0' && c <= '9') return "Digit" + std::string(1, c);
        if (c >= 'a' && c <= 'z') return "Key" + std::string(1, static_cast<char>(c - 'a' + 'A'));
        if (c >= 'A' && c <= 'Z') return "Key" + std::string(1, c);
        return std::nullopt;
    }
    if (text.size() == 4 && text.starts_with("Key") && text[3] >= 'A' && text[3] <= 'Z') return std::string(text);
    if (text.size() == 6 && text.starts_with("Digit") && text[5] >= '0' && text[5] <= '9') return std::string(text);
    if (text.starts_with("F")) {
        for (int n = 1; n <= 12; ++n) {
            if (text == "F" + std::to_string(n)) return std::string(text);
        }
        return std::nullopt;
    }
    for (std::string_view name : NAMED_KEYS) {
        if (text == name) return std::string(text);
    }
    return std::nullopt;
}

constexpr std::pair<std::string_view, std::uint64_t> HOLD_FLAGS[] = {
    {"fn", event_flag::SECONDARY_FN},
    {"cmd", event_flag::COMMAND},
    {"command", event_flag::COMMAND},
    {"meta", event_flag::COMMAND},
    {"super", event_flag::COMMAND},
    {"alt", event_flag::ALTERNATE},
    {"opt", event_flag::ALTERNATE},
    {"option", event_flag::ALTERNATE},
    {"ctrl", event_flag::CONTROL},
    {"control", event_flag::CONTROL},
    {"shift", event_flag::SHIFT},
};
}  // namespace

std::expected<ParsedShortcut, std::string> parse_shortcut(std::string_view text) {
    std::vector<std::string_view> pieces = split_at_plus(text);
    ParsedShortcut parsed;
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
        if (!add_modifier(parsed.modifiers, trimmed_lower(pieces[i]))) {
            return std::unexpected("Unknown modifier: " + std::string(pieces[i]));
        }
    }
    std::string key_text = trim_white_space(pieces.back());
    std::optional<std::string> key = key_code_of(key_text);
    if (!key) return std::unexpected("Unsupported key: " + key_text);
    parsed.key = std::move(*key);
    return parsed;
}

std::uint64_t parse_modifier_flags(std::string_view text) {
    std::uint64_t mask = 0;
    for (std::string_view piece : split_at_plus(text)) {
        std::string name = trimmed_lower(piece);
        for (const auto& [known, flag] : HOLD_FLAGS) {
            if (name == known) mask |= flag;
        }
    }
    return mask;
}

bool shortcut_matches(const ShortcutModifiers& modifiers, std::string_view key, std::string_view shortcut) {
    auto parsed = parse_shortcut(shortcut);
    return parsed && parsed->modifiers == modifiers && parsed->key == key;
}

bool is_hold_shortcut(std::string_view shortcut) { return shortcut.starts_with(HOLD_PREFIX); }
