#pragma once
// Values from outside the program (page arguments, settings a page stored)
// placed inside a log line, so that no value can end the line or forge one.
#include <cstddef>
#include <string>
#include <string_view>

inline constexpr std::size_t LOG_VALUE_MAX_BYTES = 200;

// `text` with the backslash doubled, line breaks, NUL and other control
// characters (C0, DEL, C1, U+2028, U+2029) written as escapes and invalid
// bytes as \xHH; a text longer than LOG_VALUE_MAX_BYTES is cut on a character
// boundary and marked with its full size.
std::string log_value(std::string_view text);
