#pragma once
// A bridge message's text with what no JSON parser accepts as Unicode (lone
// surrogate escapes, ill-formed UTF-8 inside strings) replaced by U+FFFD, so the
// rest of the message, its id above all, can still be read.
#include <string>
#include <string_view>

struct RepairedText {
    std::string text;
    bool replaced = false;  // the original held text that is not Unicode
};

RepairedText replace_unreadable_text(std::string_view text);
