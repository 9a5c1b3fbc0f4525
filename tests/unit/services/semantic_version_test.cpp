#include <gtest/gtest.h>

#include "desktop/services/semantic_version.h"

namespace {

SemanticVersion parsed(std::string_view text) {
    auto version = parse_semantic_version(text);
    EXPECT_TRUE(version.has_value()) << text;
    return version.value_or(SemanticVersion{});
}

TEST(SemanticVersion, OrdersByPrecedence) {
    struct Case {
        std::string_view lower, higher;
    };
    const Case cases[] = {
        {"0.2.0", "0.2.1"},
        {"0.2.0", "0.10.0"},  // numeric, not textual
        {"0.9.9", "1.0.0"},
        {"0.2.0", "v0.3.0"},
        {"1.0.0-alpha", "1.0.0"},  // a release outranks its pre-releases
        {"1.0.0-alpha", "1.0.0-alpha.1"},
        {"1.0.0-alpha.1", "1.0.0-alpha.beta"},  // numeric identifiers sort first
        {"1.0.0-beta.2", "1.0.0-beta.11"},
        {"1.0.0-beta.11", "1.0.0-rc.1"},
        {"0.2.0", "0.2.1-rc.1"},
    };
    for (const auto& c : cases) {
        EXPECT_LT(parsed(c.lower), parsed(c.higher)) << c.lower << " < " << c.higher;
        EXPECT_GT(parsed(c.higher), parsed(c.lower)) << c.higher << " > " << c.lower;
    }
}

TEST(SemanticVersion, BuildMetadataAndPrefixDoNotCount) {
    EXPECT_EQ(parsed("0.2.0+build.7"), parsed("0.2.0"));
    EXPECT_EQ(parsed("v0.2.0"), parsed("0.2.0"));
}

TEST(SemanticVersion, RejectsMalformedText) {
    for (std::string_view text : {"", "0.2", "0.2.0.1", "01.2.0", "0.2.x", "0.2.0-", "0.2.0-a..b", "0.2.0-01",
                                  "0.2.0+", " 0.2.0", "latest", "-1.0.0", "1.0.0-beta_2"})
        EXPECT_FALSE(parse_semantic_version(text).has_value()) << '"' << text << '"';
}

}  // namespace
