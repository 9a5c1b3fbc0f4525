#include <gtest/gtest.h>

#include <string>

#include "core/log_value.h"

namespace {
using namespace std::string_literals;

TEST(LogValue, EscapesEverythingThatCouldEndOrForgeALine) {
    const std::pair<std::string, std::string> cases[] = {
        {"ctrl+shift+Space", "ctrl+shift+Space"},
        {"héllo – 正式 😀", "héllo – 正式 😀"},
        {"a\nb", "a\\nb"},
        {"a\r\n[Shortcut] forged", "a\\r\\n[Shortcut] forged"},
        {"a\0b"s, "a\\0b"},
        {"tab\there", "tab\\there"},
        {"\x1b[2J\x7f", "\\x1B[2J\\x7F"},
        {"back\\slash", "back\\\\slash"},
        {"C1 \xc2\x85 next", "C1 \\u0085 next"},
        {"line\xe2\x80\xa8separator\xe2\x80\xa9", "line\\u2028separator\\u2029"},
        {"bad \xff\xc3 bytes", "bad \\xFF\\xC3 bytes"},
        {"", ""},
    };
    for (const auto& [text, logged] : cases) EXPECT_EQ(log_value(text), logged) << text;
}

TEST(LogValue, LongValuesAreCutOnACharacterBoundaryAndMarked) {
    std::string huge(10 << 20, 'a');
    EXPECT_EQ(log_value(huge), std::string(LOG_VALUE_MAX_BYTES, 'a') + "… (10485760 bytes)");

    // A two-byte character across the limit is left out whole.
    std::string accented = std::string(LOG_VALUE_MAX_BYTES - 1, 'a') + "é" + "tail";
    EXPECT_EQ(log_value(accented), std::string(LOG_VALUE_MAX_BYTES - 1, 'a') + "… (" +
                                       std::to_string(accented.size()) + " bytes)");

    std::string exact(LOG_VALUE_MAX_BYTES, 'b');
    EXPECT_EQ(log_value(exact), exact);

    std::string lines;
    for (int i = 0; i < 100000; ++i) lines += "\n[Forged] line";
    std::string logged = log_value(lines);
    EXPECT_EQ(logged.find('\n'), std::string::npos);
    EXPECT_LT(logged.size(), 2 * LOG_VALUE_MAX_BYTES + 32);
}
}  // namespace
