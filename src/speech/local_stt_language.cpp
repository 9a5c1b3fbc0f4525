#include "speech/local_stt_language.h"

#include "core/unicode_text.h"
#include "platform/system_language.h"
#include "speech/local_stt_text.h"

namespace {
constexpr std::string_view WHITE_SPACE = " \t\n\v\f\r";
constexpr std::string_view EDGE_JUNK = " \",";

std::string_view trim_chars(std::string_view text, std::string_view chars) {
    const auto first = text.find_first_not_of(chars);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(chars) - first + 1);
}
}  // namespace

std::string language_from_listing(std::optional<std::string_view> listing) {
    if (!listing || !is_valid_utf8(*listing)) return "en";
    std::string_view rest = *listing;
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        if (line.find_first_of("\"-") == std::string_view::npos) continue;
        std::string_view entry = trim_chars(trim_chars(line, WHITE_SPACE), EDGE_JUNK);
        entry = entry.substr(0, entry.find('-'));
        std::string code(entry);
        for (char& c : code) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        return code;
    }
    return "en";
}

std::string system_language() {
    const auto listing = preferred_languages_text();
    return language_from_listing(listing ? std::optional<std::string_view>(*listing) : std::nullopt);
}
