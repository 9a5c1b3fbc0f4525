#pragma once
// Text taken from other applications: made valid UTF-8, trimmed and lower-
// cased the way Unicode defines it, without any toolkit.
#include <string>
#include <string_view>

struct Utf8Char {
    char32_t code_point;  // U+FFFD for an invalid byte
    std::size_t length;   // bytes taken; an invalid byte is taken alone
    bool valid;
};

// The character that starts at byte `at` (< text.size()) of `text`.
Utf8Char decode_utf8_at(std::string_view text, std::size_t at);

// Appends the UTF-8 form of a code point.
void append_utf8(std::string& out, char32_t code);

bool is_valid_utf8(std::string_view bytes);

// Every byte that does not start or continue a valid sequence becomes U+FFFD.
std::string to_valid_utf8(std::string_view bytes);

// True when `bytes` holds nothing but Unicode white space (or nothing at all);
// a byte that is not valid UTF-8 counts as text.
bool is_blank(std::string_view bytes);

// Without Unicode white space at both ends. Expects valid UTF-8.
std::string trim_white_space(std::string_view text);

// Every character lower-cased by its Unicode simple lower-case mapping.
// Expects valid UTF-8.
std::string unicode_lower(std::string_view text);
