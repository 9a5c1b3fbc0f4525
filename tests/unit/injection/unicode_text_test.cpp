#include <gtest/gtest.h>

#include "core/unicode_text.h"

namespace {
struct TextCase {
    std::string input;
    std::string expected;
};

TEST(UnicodeText, InvalidBytesBecomeReplacementCharacters) {
    const std::vector<TextCase> cases = {
        {"plain", "plain"},
        {"caf\xC3\xA9", "café"},
        {"bad\xFFgood", "bad\uFFFDgood"},
        {"cut\xE2\x82", "cut\uFFFD\uFFFD"},          // truncated sequence
        {"\xC0\xAF", "\uFFFD\uFFFD"},                // overlong slash
        {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},      // a lone surrogate
        {"emoji \xF0\x9F\x98\x80", "emoji 😀"},
    };
    for (const auto& c : cases) EXPECT_EQ(to_valid_utf8(c.input), c.expected) << c.input;
}

TEST(UnicodeText, TrimsUnicodeWhiteSpaceAtBothEnds) {
    const std::vector<TextCase> cases = {
        {"  Firefox\n", "Firefox"},
        {"\u00A0\u3000Title\u2003", "Title"},
        {"inner  space kept", "inner  space kept"},
        {" \t\r\n ", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(trim_white_space(c.input), c.expected) << c.input;
}

TEST(UnicodeText, BlankIsNothingButUnicodeWhiteSpace) {
    const std::pair<std::string, bool> cases[] = {
        {"", true},
        {" \t\r\n\v\f", true},
        {"\u3000", true},
        {"\u00A0\u1680\u2000\u200A\u2028\u2029\u202F\u205F\u0085", true},
        {"\u200B", false},     // zero-width space is not white space
        {" x ", false},
        {"\u3000\xE3\x80", false},  // a cut-off U+3000 is an invalid byte, not white space
        {"\xA0", false},       // Latin-1 no-break space, invalid as UTF-8
    };
    for (const auto& [text, blank] : cases) EXPECT_EQ(is_blank(text), blank) << text;
}

TEST(UnicodeText, LowerCasesBeyondAscii) {
    const std::vector<TextCase> cases = {
        {"Google Chrome", "google chrome"},
        {"ÉCOLE Ärger", "école ärger"},
        {"ΣΛΑΚ", "σλακ"},
        {"ИНБОКС", "инбокс"},
        {"日本語 ABC", "日本語 abc"},
    };
    for (const auto& c : cases) EXPECT_EQ(unicode_lower(c.input), c.expected) << c.input;
}
}  // namespace
