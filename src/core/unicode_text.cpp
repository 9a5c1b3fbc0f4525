#include "core/unicode_text.h"

#include <locale.h>
#include <wctype.h>

namespace {
constexpr char32_t REPLACEMENT = 0xFFFD;
}  // namespace

Utf8Char decode_utf8_at(std::string_view text, std::size_t at) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(at);
    if (lead < 0x80) return {lead, 1, true};
    std::size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 && lead <= 0xEF ? 3 : lead >= 0xC2 && lead < 0xE0 ? 2 : 0;
    if (length == 0 || at + length > text.size()) return {REPLACEMENT, 1, false};
    char32_t code = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return {REPLACEMENT, 1, false};
        code = (code << 6) | (byte(at + i) & 0x3F);
    }
    bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    bool out_of_range = code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF);
    if (overlong || out_of_range) return {REPLACEMENT, 1, false};
    return {code, length, true};
}

void append_utf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

namespace {

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// glibc's built-in C.UTF-8 carries the Unicode case tables whatever locale
// the process runs in.
locale_t unicode_locale() {
    static locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    return locale;
}

char32_t lower_of(char32_t c) {
    if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    locale_t locale = unicode_locale();
    if (!locale) return c;
    return static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), locale));
}
}  // namespace

bool is_valid_utf8(std::string_view bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
        Utf8Char d = decode_utf8_at(bytes, at);
        if (!d.valid) return false;
        at += d.length;
    }
    return true;
}

std::string to_valid_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        Utf8Char d = decode_utf8_at(bytes, at);
        if (d.valid) {
            out.append(bytes.substr(at, d.length));
        } else {
            append_utf8(out, REPLACEMENT);
        }
        at += d.length;
    }
    return out;
}

bool is_blank(std::string_view bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
        Utf8Char d = decode_utf8_at(bytes, at);
        if (!d.valid || !is_white_space(d.code_point)) return false;
        at += d.length;
    }
    return true;
}

std::string trim_white_space(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        Utf8Char d = decode_utf8_at(text, begin);
        if (!is_white_space(d.code_point)) break;
        begin += d.length;
    }
    std::size_t end = begin;
    for (std::size_t at = begin; at < text.size();) {
        Utf8Char d = decode_utf8_at(text, at);
        at += d.length;
        if (!is_white_space(d.code_point)) end = at;
    }
    return std::string(text.substr(begin, end - begin));
}

std::string unicode_lower(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        Utf8Char d = decode_utf8_at(text, at);
        append_utf8(out, lower_of(d.code_point));
        at += d.length;
    }
    return out;
}
