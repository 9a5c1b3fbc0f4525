#include "desktop/page_message_text.h"

#include <cstdint>
#include <optional>

#include "core/unicode_text.h"

namespace {
constexpr std::string_view REPLACEMENT_ESCAPE = "\\ufffd";

std::optional<std::uint32_t> hex4(std::string_view text, std::size_t at) {
    if (at + 4 > text.size()) return std::nullopt;
    std::uint32_t value = 0;
    for (std::size_t i = at; i < at + 4; ++i) {
        char c = text[i];
        value <<= 4;
        if (c >= '0' && c <= '9') value |= static_cast<std::uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f') value |= static_cast<std::uint32_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') value |= static_cast<std::uint32_t>(c - 'A' + 10);
        else return std::nullopt;
    }
    return value;
}

bool is_high_surrogate(std::uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(std::uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

std::optional<char> simple_escape(char escaped) {
    switch (escaped) {
        case '"': return '"';
        case '\\': return '\\';
        case '/': return '/';
        case 'b': return '\b';
        case 'f': return '\f';
        case 'n': return '\n';
        case 'r': return '\r';
        case 't': return '\t';
    }
    return std::nullopt;
}

}  // namespace

RepairedText replace_unreadable_text(std::string_view text) {
    RepairedText repaired;
    repaired.text.reserve(text.size());
    bool in_string = false;
    std::size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        auto byte = static_cast<unsigned char>(c);
        if (!in_string) {
            if (c == '"') in_string = true;
            repaired.text += c;
            ++i;
            continue;
        }
        if (c == '"') {
            in_string = false;
            repaired.text += c;
            ++i;
            continue;
        }
        if (c == '\\' && i + 1 < text.size() && text[i + 1] == 'u') {
            auto unit = hex4(text, i + 2);
            if (unit && is_high_surrogate(*unit)) {
                auto next = i + 6 + 1 < text.size() && text[i + 6] == '\\' && text[i + 7] == 'u' ? hex4(text, i + 8)
                                                                                              : std::nullopt;
                if (next && is_low_surrogate(*next)) {
                    repaired.text.append(text.substr(i, 12));
                    i += 12;
                    continue;
                }
            }
            if (unit && (is_high_surrogate(*unit) || is_low_surrogate(*unit))) {
                repaired.text += REPLACEMENT_ESCAPE;
                repaired.replaced = true;
                i += 6;
                continue;
            }
            repaired.text.append(text.substr(i, 2));
            i += 2;
            continue;
        }
        if (c == '\\' && i + 1 < text.size()) {
            repaired.text.append(text.substr(i, 2));
            i += 2;
            continue;
        }
        if (byte < 0x20) {
            repaired.text += REPLACEMENT_ESCAPE;
            repaired.raw_control = true;
            ++i;
            continue;
        }
        if (byte < 0x80) {
            repaired.text += c;
            ++i;
            continue;
        }
        if (Utf8Char decoded = decode_utf8_at(text, i); decoded.valid) {
            repaired.text.append(text.substr(i, decoded.length));
            i += decoded.length;
            continue;
        }
        repaired.text += REPLACEMENT_ESCAPE;
        repaired.replaced = true;
        ++i;
    }
    return repaired;
}

std::optional<std::string> relayed_message_text(std::string_view literal) {
    if (literal.size() < 2 || literal.front() != '"' || literal.back() != '"') return std::nullopt;
    std::string_view body = literal.substr(0, literal.size() - 1);
    std::string text;
    text.reserve(body.size());
    std::size_t i = 1;
    while (i < body.size()) {
        char c = body[i];
        if (c == '"') return std::nullopt;
        if (c != '\\') {
            text += c;
            ++i;
            continue;
        }
        if (i + 1 >= body.size()) return std::nullopt;
        if (body[i + 1] != 'u') {
            auto escaped = simple_escape(body[i + 1]);
            if (!escaped) return std::nullopt;
            text += *escaped;
            i += 2;
            continue;
        }
        auto unit = hex4(body, i + 2);
        if (!unit) return std::nullopt;
        i += 6;
        if (is_high_surrogate(*unit) && i + 1 < body.size() && body[i] == '\\' && body[i + 1] == 'u') {
            if (auto low = hex4(body, i + 2); low && is_low_surrogate(*low)) {
                append_utf8(text, 0x10000 + ((*unit - 0xD800) << 10) + (*low - 0xDC00));
                i += 6;
                continue;
            }
        }
        // A lone surrogate too: its three-byte form is what the reader refuses.
        append_utf8(text, *unit);
    }
    return text;
}
