#pragma once
// Text taken from other applications: made valid UTF-8, trimmed and lower-
// cased the way Unicode defines it, without any toolkit.
#include <string>
#include <string_view>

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
