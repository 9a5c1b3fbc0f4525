#include "speech/local_stt_text.h"

#include <fmt/core.h>

#include <cstdint>

#include "speech/local_stt.h"

namespace {
// Length of the valid UTF-8 sequence at the start of `text`, 0 when invalid.
std::size_t valid_sequence_length(std::string_view text) {
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = b(0);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    std::uint32_t min = 0;
    if (lead >= 0xC2 && lead <= 0xDF) { length = 2; min = 0x80; }
    else if (lead >= 0xE0 && lead <= 0xEF) { length = 3; min = 0x800; }
    else if (lead >= 0xF0 && lead <= 0xF4) { length = 4; min = 0x10000; }
    else return 0;
    if (text.size() < length) return 0;
    std::uint32_t cp = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((b(i) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b(i) & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return length;
}

// Unicode White_Space, as one sequence's length at the start or end of `text`.
bool is_white_space(std::uint32_t cp) {
    return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
           (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
           cp == 0x3000;
}

std::uint32_t decode(std::string_view seq) {
    const auto lead = static_cast<unsigned char>(seq[0]);
    if (seq.size() == 1) return lead;
    std::uint32_t cp = lead & (0x7F >> seq.size());
    for (std::size_t i = 1; i < seq.size(); ++i) cp = (cp << 6) | (static_cast<unsigned char>(seq[i]) & 0x3F);
    return cp;
}

// `text` is valid UTF-8 here.
std::string_view trim_white_space(std::string_view text) {
    while (!text.empty()) {
        const auto n = valid_sequence_length(text);
        if (!is_white_space(decode(text.substr(0, n)))) break;
        text.remove_prefix(n);
    }
    while (!text.empty()) {
        std::size_t start = text.size() - 1;
        while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
        if (!is_white_space(decode(text.substr(start)))) break;
        text.remove_suffix(text.size() - start);
    }
    return text;
}
}  // namespace

bool is_utf8(std::string_view text) {
    while (!text.empty()) {
        const auto n = valid_sequence_length(text);
        if (n == 0) return false;
        text.remove_prefix(n);
    }
    return true;
}

std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        const auto n = valid_sequence_length(bytes);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            bytes.remove_prefix(1);
        } else {
            out.append(bytes.substr(0, n));
            bytes.remove_prefix(n);
        }
    }
    return out;
}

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
    for (const auto& segment : segments) joined += utf8_lossy(segment);
    const std::string_view text = trim_white_space(joined);
    // Whisper marks non-speech as "(music)" or "[BLANK_AUDIO]"; only the outer bytes count.
    if (!text.empty() && ((text.front() == '(' && text.back() == ')') || (text.front() == '[' && text.back() == ']')))
        return "";
    return std::string(text);
}
