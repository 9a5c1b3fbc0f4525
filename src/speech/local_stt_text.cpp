#include "speech/local_stt_text.h"

#include <fmt/core.h>

#include "core/unicode_text.h"
#include "speech/local_stt.h"

namespace {
bool is_continuation_byte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// What the tokenizer's regex counts as white space: words lie between these.
bool is_ascii_space(char byte) { return byte == ' ' || (byte >= '\t' && byte <= '\r'); }

// The vocabulary without NUL characters and with every word cut to its first
// PROMPT_WORD_MAX_BYTES, on a character boundary.
std::string bounded_terms(std::string_view vocabulary) {
    std::string terms;
    std::size_t word_bytes = 0;
    bool word_cut = false;
    for (std::size_t at = 0; at < vocabulary.size();) {
        char byte = vocabulary[at];
        if (byte == '\0') {
            ++at;
            continue;
        }
        if (is_ascii_space(byte)) {
            terms.push_back(byte);
            word_bytes = 0;
            word_cut = false;
            ++at;
            continue;
        }
        std::size_t length = 1;
        while (at + length < vocabulary.size() && is_continuation_byte(vocabulary[at + length])) ++length;
        if (!word_cut && word_bytes + length <= PROMPT_WORD_MAX_BYTES) {
            terms.append(vocabulary.substr(at, length));
            word_bytes += length;
        } else {
            word_cut = true;
        }
        at += length;
    }
    return terms;
}

// The end of `text` within `max_bytes`, begun on a character and, when the
// cut falls inside a word and white space follows, on the white space after
// it: the kept words are then tokenized as they would be in the whole text.
std::string_view last_words(std::string_view text, std::size_t max_bytes) {
    if (text.size() <= max_bytes) return text;
    std::size_t start = text.size() - max_bytes;
    while (start < text.size() && is_continuation_byte(text[start])) ++start;
    if (!is_ascii_space(text[start - 1])) {
        std::size_t at = start;
        while (at < text.size() && !is_ascii_space(text[at])) ++at;
        if (at < text.size()) start = at;
    }
    return text.substr(start);
}
}  // namespace

std::string english_prompt(const std::optional<std::string>& vocabulary) {
    std::string terms = vocabulary ? bounded_terms(*vocabulary) : std::string();
    std::string prompt(BASE_PROMPT);
    if (!terms.empty()) prompt += " " + terms;
    return std::string(last_words(prompt, PROMPT_MAX_BYTES));
}

std::string whisper_error_text(int code) {
    switch (code) {
        case -1: return "Failed to calculate the spectrogram for some reason.";
        case 7: return "Failed to run the encoder.";
        case 8: return "Failed to run the decoder.";
        default: return fmt::format("Generic whisper error. Varies depending on the function. Error code: {}", code);
    }
}

std::string finish_transcript(const std::vector<std::string>& segments) {
    std::string joined;
    for (const auto& segment : segments) joined += to_valid_utf8(segment);
    const std::string text = trim_white_space(joined);
    // Whisper marks non-speech as "(music)" or "[BLANK_AUDIO]"; only the outer bytes count.
    if (!text.empty() && ((text.front() == '(' && text.back() == ')') || (text.front() == '[' && text.back() == ']')))
        return "";
    return text;
}
