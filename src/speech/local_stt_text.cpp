#include "speech/local_stt_text.h"

#include <fmt/core.h>

#include "core/unicode_text.h"
#include "speech/local_stt.h"

std::string english_prompt(const std::optional<std::string>& vocabulary) {
    std::string terms;
    if (vocabulary) {
        for (char c : *vocabulary) {
            if (c != '\0') terms.push_back(c);
        }
    }
    std::string prompt(BASE_PROMPT);
    if (!terms.empty()) prompt += " " + terms;
    return prompt;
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
