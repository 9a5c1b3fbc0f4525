#include "core/log_value.h"

#include <fmt/core.h>

#include "core/text_prefix.h"
#include "core/unicode_text.h"

namespace {
bool needs_escape(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

void append_escaped(std::string& out, char32_t c) {
    switch (c) {
        case '\n': out += "\\n"; return;
        case '\r': out += "\\r"; return;
        case '\t': out += "\\t"; return;
        case '\0': out += "\\0"; return;
        default:
            if (c < 0x80) out += fmt::format("\\x{:02X}", static_cast<unsigned>(c));
            else out += fmt::format("\\u{:04X}", static_cast<unsigned>(c));
    }
}
}  // namespace

std::string log_value(std::string_view text) {
    std::string_view kept = text_prefix(text, LOG_VALUE_MAX_BYTES);
    std::string out;
    out.reserve(kept.size() + 16);
    for (std::size_t at = 0; at < kept.size();) {
        Utf8Char next = decode_utf8_at(kept, at);
        if (!next.valid) {
            out += fmt::format("\\x{:02X}", static_cast<unsigned char>(kept[at]));
        } else if (next.code_point == '\\') {
            out += "\\\\";
        } else if (needs_escape(next.code_point)) {
            append_escaped(out, next.code_point);
        } else {
            out.append(kept.substr(at, next.length));
        }
        at += next.length;
    }
    if (kept.size() < text.size()) out += fmt::format("… ({} bytes)", text.size());
    return out;
}
