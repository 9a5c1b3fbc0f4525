#include "platform/system_language.h"

#include <cstdlib>
#include <string_view>

namespace {
// A locale name such as "de_DE.UTF-8@euro" as the language tag "de-DE"; ""
// for the C and POSIX locales, which name no language.
std::string language_tag(std::string_view locale) {
    locale = locale.substr(0, locale.find_first_of(".@"));
    if (locale.empty() || locale == "C" || locale == "POSIX") return {};
    std::string tag(locale);
    for (char& c : tag) {
        if (c == '_') c = '-';
    }
    return tag;
}

void add_entries(std::string& text, std::string_view list) {
    // LANGUAGE holds a colon-separated list; the LC_* and LANG values one locale.
    while (!list.empty()) {
        const auto colon = list.find(':');
        const std::string tag = language_tag(list.substr(0, colon));
        if (!tag.empty()) text += "    \"" + tag + "\",\n";
        if (colon == std::string_view::npos) break;
        list.remove_prefix(colon + 1);
    }
}
}  // namespace

// In glibc's order of precedence for messages.
std::optional<std::string> preferred_languages_text() {
    std::string entries;
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (const char* value = std::getenv(name)) add_entries(entries, value);
    }
    if (entries.empty()) return std::nullopt;
    return "(\n" + entries + ")\n";
}
