#pragma once
// The text handling around a recognition: the prompt, whisper.cpp's result
// codes and the finished transcript.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The English prompt: the base prompt, then a space and the vocabulary when
// there is one. NUL characters of the vocabulary are left out; a vocabulary
// of nothing else counts as none.
std::string english_prompt(const std::optional<std::string>& vocabulary);

// The error text for a non-zero result of whisper_full_with_state.
std::string whisper_error_text(int code);

// Segment texts joined, trimmed, and "" when the whole is bracketed in () or [].
std::string finish_transcript(const std::vector<std::string>& segments);
