#pragma once
// A bridge message's text with what no JSON parser accepts as Unicode (lone
// surrogate escapes, ill-formed UTF-8 inside strings) replaced by U+FFFD, so the
// rest of the message, its id above all, can still be read.
#include <optional>
#include <string>
#include <string_view>

struct RepairedText {
    std::string text;
    bool replaced = false;      // the original held text that is not Unicode
    bool raw_control = false;  // a string held a control character (NUL included) unescaped: not JSON
};

RepairedText replace_unreadable_text(std::string_view text);

// The relay hands the page's message text over as a JSON string literal: the
// conversion of a page string to UTF-8 stops at a lone surrogate, and the literal
// carries it (and NUL) escaped. Decoded here to the exact text, a lone surrogate
// in its three-byte form, which the reader then refuses as not Unicode. Nothing
// when `literal` is not a single JSON string.
std::optional<std::string> relayed_message_text(std::string_view literal);
