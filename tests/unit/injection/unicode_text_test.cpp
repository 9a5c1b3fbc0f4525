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
