#pragma once
#include <cstddef>
#include <string_view>

// The longest beginning of `text` that is at most `max_bytes` long and ends on
// a UTF-8 character boundary; used for previews of dictated text in log lines.
std::string_view text_prefix(std::string_view text, std::size_t max_bytes);
