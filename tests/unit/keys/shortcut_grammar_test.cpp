#include "engine/shortcut_grammar.h"

#include <gtest/gtest.h>

namespace {
constexpr ShortcutModifiers NONE{};
constexpr ShortcutModifiers CTRL_SHIFT{.control = true, .shift = true};
constexpr ShortcutModifiers SUPER{.super = true};

struct ParseCase {
    const char* text;
    ShortcutModifiers modifiers;
    const char* key;
};

TEST(ParseShortcut, AcceptsEveryFormOfModifierAndKey) {
    const ParseCase cases[] = {
        {"ctrl+shift+Space", CTRL_SHIFT, "Space"},
        {"Ctrl + Shift + KeyE", CTRL_SHIFT, "KeyE"},
        {"ctrl+shift+e", CTRL_SHIFT, "KeyE"},
        {"control+SHIFT+E", CTRL_SHIFT, "KeyE"},
        {"Space", NONE, "Space"},
        {"cmd+q", SUPER, "KeyQ"},
        {"command+meta+super+Tab", SUPER, "Tab"},
        {"alt+7", {.alt = true}, "Digit7"},
        {"opt+option+Digit0", {.alt = true}, "Digit0"},
        {"shift+F12", {.shift = true}, "F12"},
        {"ctrl+F1", {.control = true}, "F1"},
        {"alt+ctrl+shift+cmd+KeyZ", {.alt = true, .control = true, .shift = true, .super = true}, "KeyZ"},
        {"ctrl+ArrowLeft", {.control = true}, "ArrowLeft"},
        {"ctrl+PageDown", {.control = true}, "PageDown"},
        {"ctrl+BracketRight", {.control = true}, "BracketRight"},
        {"ctrl+Backquote", {.control = true}, "Backquote"},
        {"ctrl+Semicolon", {.control = true}, "Semicolon"},
        // No-break space and ideographic space are Unicode white space too.
        {"\u00A0ctrl\u3000+\tBackspace\u2003", {.control = true}, "Backspace"},
    };
    for (const auto& c : cases) {
        auto parsed = parse_shortcut(c.text);
        ASSERT_TRUE(parsed) << c.text << ": " << parsed.error();
        EXPECT_EQ(parsed->modifiers, c.modifiers) << c.text;
        EXPECT_EQ(parsed->key, c.key) << c.text;
    }
}

TEST(ParseShortcut, RefusesWithTheOffendingPiece) {
    const std::pair<const char*, const char*> cases[] = {
        {"ctrl+shift+space", "Unsupported key: space"},
        {"ctrl+shift+enter", "Unsupported key: enter"},
        {"ctrl+shft+Space", "Unknown modifier: shft"},
        {"ctrl+ shft+Space", "Unknown modifier:  shft"},
        {"foo+bar", "Unknown modifier: foo"},
        {"", "Unsupported key: "},
        {"ctrl+", "Unsupported key: "},
        {"ctrl+  ", "Unsupported key: "},
        {"+Space", "Unknown modifier: "},
        {"ctrl++Space", "Unknown modifier: "},
        {"ctrl+f5", "Unsupported key: f5"},
        {"ctrl+F13", "Unsupported key: F13"},
        {"ctrl+F0", "Unsupported key: F0"},
        {"ctrl+Keya", "Unsupported key: Keya"},
        {"ctrl+KEYA", "Unsupported key: KEYA"},
        {"ctrl+;", "Unsupported key: ;"},
        {"ctrl+fn", "Unsupported key: fn"},
        {"fn", "Unsupported key: fn"},
        {"fn+Space", "Unknown modifier: fn"},
        {"ctrl+ Escape2 ", "Unsupported key: Escape2"},
    };
    for (const auto& [text, error] : cases) {
        auto parsed = parse_shortcut(text);
        ASSERT_FALSE(parsed) << text;
        EXPECT_EQ(parsed.error(), error) << text;
    }
}

TEST(ParseModifierFlags, OrsTheFlagsOfKnownNamesOnly) {
    const std::pair<const char*, std::uint64_t> cases[] = {
        {"ctrl+alt", 0xC0000},
        {"fn", 0x800000},
        {" Shift + CMD ", 0x120000},
        {"ctrl+bogus", 0x40000},
        {"control+ctrl", 0x40000},
        {"opt+option+meta+super+command+fn+shift", 0x9A0000},
        {"", 0},
        {"bogus", 0},
        {"+++", 0},
        {"ctrl+shift+Space", 0x60000},
    };
    for (const auto& [text, mask] : cases) EXPECT_EQ(parse_modifier_flags(text), mask) << text;
}

TEST(ShortcutMatches, ComparesParsedModifiersAndKey) {
    struct Case {
        ShortcutModifiers modifiers;
        const char* key;
        const char* shortcut;
        bool matches;
    };
    const Case cases[] = {
        {CTRL_SHIFT, "Space", "ctrl+shift+Space", true},
        {CTRL_SHIFT, "Space", "Ctrl+Shift+Space", true},
        {CTRL_SHIFT, "Space", "shift + control + Space", true},
        {CTRL_SHIFT, "KeyE", "ctrl+shift+e", true},
        {NONE, "Space", "Space", true},
        {{.alt = true, .control = true, .shift = true}, "Space", "ctrl+shift+Space", false},
        {{.control = true}, "Space", "ctrl+shift+Space", false},
        {CTRL_SHIFT, "KeyE", "ctrl+shift+Space", false},
        {CTRL_SHIFT, "Space", "ctrl+shift+space", false},
        {CTRL_SHIFT, "Space", "", false},
        {NONE, "Space", "hold:ctrl+alt", false},
    };
    for (const auto& c : cases) EXPECT_EQ(shortcut_matches(c.modifiers, c.key, c.shortcut), c.matches) << c.shortcut;
}
}  // namespace
