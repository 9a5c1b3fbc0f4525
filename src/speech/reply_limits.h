#pragma once
// How much a cloud reply may hold. A reply is pasted, put on the clipboard and
// kept in history: one far beyond what was said is refused whole, and its
// body is not read past the bound.
#include <cstddef>
#include <string_view>

// Characters a transcription's text may hold for `seconds` of speech: ten
// times the fastest speech, and never under 100,000.
std::size_t transcription_text_limit(double seconds);

// Characters the text of a language-model step may hold for the text sent.
std::size_t transformed_text_limit(std::string_view sent);

// Bytes of a reply body whose text may hold `text_limit` characters: each
// character of the text and of the raw text beside it escaped as JSON's
// longest form, and room for the rest of the record.
std::size_t reply_body_limit(std::size_t text_limit);

// Whether `text` (UTF-8) holds more than `limit` characters.
bool exceeds_characters(std::string_view text, std::size_t limit);
