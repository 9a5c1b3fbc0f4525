#include "core/text_prefix.h"

namespace {
bool is_continuation_byte(unsigned char byte) { return (byte & 0xC0) == 0x80; }
}

std::string_view text_prefix(std::string_view text, std::size_t max_bytes) {
    if (text.size() <= max_bytes) return text;
    std::size_t end = max_bytes;
    // A cut before a continuation byte would split a character: step back to
    // the start of that character.
    while (end > 0 && is_continuation_byte(static_cast<unsigned char>(text[end]))) --end;
    return text.substr(0, end);
}
