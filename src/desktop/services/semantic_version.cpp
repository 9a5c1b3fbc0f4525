#include "desktop/services/semantic_version.h"

#include <charconv>

namespace {

bool all_digits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

bool valid_identifier(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text) {
        bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
        if (!ok) return false;
    }
    return true;
}

// A numeric part without leading zeros.
bool parse_number(std::string_view text, std::uint64_t& value) {
    if (!all_digits(text) || (text.size() > 1 && text[0] == '0')) return false;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    while (true) {
        auto at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return parts;
        text.remove_prefix(at + 1);
    }
}

// Numeric identifiers compare as numbers and sort before alphanumeric ones.
std::strong_ordering compare_identifier(const std::string& a, const std::string& b) {
    bool a_numeric = all_digits(a), b_numeric = all_digits(b);
    if (a_numeric && b_numeric) {
        if (a.size() != b.size()) return a.size() <=> b.size();
        return a.compare(b) <=> 0;
    }
    if (a_numeric != b_numeric) return a_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
    return a.compare(b) <=> 0;
}

}  // namespace

std::strong_ordering SemanticVersion::operator<=>(const SemanticVersion& other) const {
    if (auto c = major <=> other.major; c != 0) return c;
    if (auto c = minor <=> other.minor; c != 0) return c;
    if (auto c = patch <=> other.patch; c != 0) return c;
    // A release ranks above any of its pre-releases.
    if (pre_release.empty() || other.pre_release.empty())
        return other.pre_release.size() == pre_release.size() ? std::strong_ordering::equal
               : pre_release.empty()                          ? std::strong_ordering::greater
                                                              : std::strong_ordering::less;
    for (std::size_t i = 0; i < pre_release.size() && i < other.pre_release.size(); ++i)
        if (auto c = compare_identifier(pre_release[i], other.pre_release[i]); c != 0) return c;
    return pre_release.size() <=> other.pre_release.size();
}

std::expected<SemanticVersion, std::string> parse_semantic_version(std::string_view text) {
    auto invalid = [&] { return std::unexpected("not a semantic version: \"" + std::string(text) + "\""); };
    std::string_view rest = text;
    if (rest.starts_with('v')) rest.remove_prefix(1);
    if (auto plus = rest.find('+'); plus != std::string_view::npos) {
        for (auto part : split(rest.substr(plus + 1), '.'))
            if (!valid_identifier(part)) return invalid();
        rest = rest.substr(0, plus);
    }
    std::string_view pre;
    if (auto dash = rest.find('-'); dash != std::string_view::npos) {
        pre = rest.substr(dash + 1);
        rest = rest.substr(0, dash);
        if (pre.empty()) return invalid();
    }
    auto core = split(rest, '.');
    SemanticVersion version;
    if (core.size() != 3 || !parse_number(core[0], version.major) || !parse_number(core[1], version.minor) ||
        !parse_number(core[2], version.patch))
        return invalid();
    if (!pre.empty()) {
        for (auto part : split(pre, '.')) {
            std::uint64_t ignored = 0;
            if (!valid_identifier(part) || (all_digits(part) && !parse_number(part, ignored))) return invalid();
            version.pre_release.emplace_back(part);
        }
    }
    return version;
}
