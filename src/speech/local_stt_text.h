#pragma once
// The text handling around a recognition: the prompt, whisper.cpp's result
// codes and the finished transcript.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// whisper.cpp keeps only the last 224 tokens of a prompt, and its tokenizer
// takes time and stack (in its regex) that grow faster than the prompt: a
// prompt longer than this keeps only its end, which for any text of ordinary
// words holds more than those tokens.
inline constexpr std::size_t PROMPT_MAX_BYTES = 2048;
// The tokenizer matches each word against its vocabulary from the longest
// piece down, in time that grows with the cube of the word's length; a word
// this long is no dictionary term.
inline constexpr std::size_t PROMPT_WORD_MAX_BYTES = 128;

// The English prompt: the base prompt, then a space and the vocabulary when
// there is one. The vocabulary is left without NUL characters and with each
// word cut to its first PROMPT_WORD_MAX_BYTES; a vocabulary of nothing else
// counts as none. The whole is cut to its last PROMPT_MAX_BYTES at most (on a
// character boundary, and at the white space after a cut word).
std::string english_prompt(const std::optional<std::string>& vocabulary);

// The error text for a non-zero result of whisper_full_with_state.
std::string whisper_error_text(int code);

// Segment texts joined, trimmed, and "" when the whole is bracketed in () or [].
std::string finish_transcript(const std::vector<std::string>& segments);
