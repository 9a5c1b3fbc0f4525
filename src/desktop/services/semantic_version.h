#pragma once
#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

// A semantic version (major.minor.patch, an optional pre-release after "-",
// build metadata after "+" that does not count for ordering).
struct SemanticVersion {
    std::uint64_t major = 0, minor = 0, patch = 0;
    std::vector<std::string> pre_release;  // dot-separated identifiers

    std::strong_ordering operator<=>(const SemanticVersion& other) const;
    bool operator==(const SemanticVersion& other) const { return (*this <=> other) == 0; }
};

// Parses "1.2.3", "v1.2.3", "1.2.3-beta.2+build.5"; anything else is an error.
std::expected<SemanticVersion, std::string> parse_semantic_version(std::string_view text);
