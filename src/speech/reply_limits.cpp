#include "speech/reply_limits.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr std::size_t MIN_TEXT_LIMIT = 100'000;
// Fast speech is about 20 characters a second.
constexpr double CHARACTERS_PER_SECOND = 200.0;
// A rewrite may say more than it was given, not an order of magnitude more.
constexpr std::size_t GROWTH_OF_SENT_TEXT = 8;
// A surrogate pair, "\ud83d\ude00", is 12 bytes for one character; the text
// and the raw text each may be written so.
constexpr std::size_t BODY_BYTES_PER_CHARACTER = 2 * 12;
constexpr std::size_t BODY_BYTES_BESIDE_TEXT = 64 * 1024;

bool is_continuation_byte(unsigned char byte) { return (byte & 0xC0) == 0x80; }
}  // namespace

std::size_t transcription_text_limit(double seconds) {
    const double spoken = std::ceil(std::max(seconds, 0.0) * CHARACTERS_PER_SECOND);
    return std::max(MIN_TEXT_LIMIT, static_cast<std::size_t>(spoken));
}

std::size_t transformed_text_limit(std::string_view sent) {
    return std::max(MIN_TEXT_LIMIT, sent.size() * GROWTH_OF_SENT_TEXT);
}

std::size_t reply_body_limit(std::size_t text_limit) {
    return text_limit * BODY_BYTES_PER_CHARACTER + BODY_BYTES_BESIDE_TEXT;
}

bool exceeds_characters(std::string_view text, std::size_t limit) {
    // No more bytes than the limit: no more characters either, counted or not.
    if (text.size() <= limit) return false;
    const auto characters = static_cast<std::size_t>(
        std::ranges::count_if(text, [](char byte) { return !is_continuation_byte(static_cast<unsigned char>(byte)); }));
    return characters > limit;
}
