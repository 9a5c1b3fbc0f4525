#include <gtest/gtest.h>

#include "core/text_prefix.h"

TEST(TextPrefix, CutsOnlyAtCharacterBoundaries) {
    struct Case {
        std::string_view text;
        size_t max;
        std::string_view expected;
    } cases[] = {
        {"hello", 10, "hello"},
        {"hello", 5, "hello"},
        {"hello", 3, "hel"},
        {"hello", 0, ""},
        {"", 4, ""},
        {"aé", 2, "a"},                         // é is two bytes
        {"aé", 3, "aé"},
        {"a€b", 3, "a"},                        // € is three bytes
        {"a€b", 4, "a€"},
        {"x\xF0\x9F\x8E\xA4y", 4, "x"},         // a four-byte emoji
        {"x\xF0\x9F\x8E\xA4y", 5, "x\xF0\x9F\x8E\xA4"},
        {"ééé", 5, "éé"},
    };
    for (const Case& c : cases) EXPECT_EQ(text_prefix(c.text, c.max), c.expected) << c.text << " " << c.max;
}
