#include <gtest/gtest.h>

#include "desktop/services/update_manifest.h"

namespace {

constexpr std::string_view PLATFORM = "linux-x86_64";

std::string manifest(std::string_view version, std::string_view platforms) {
    return std::string(R"({"version":")") + std::string(version) +
           R"(","notes":"Faster paste","pub_date":"2025-01-02T03:04:05Z","platforms":)" + std::string(platforms) +
           "}";
}

const std::string OUR_BUILD = R"({"linux-x86_64":{"url":"https://example.test/q","signature":"c2ln"}})";

TEST(UpdateManifest, OffersOnlyANewerVersion) {
    auto newer = parse_update_manifest(manifest("0.3.0", OUR_BUILD), PLATFORM, "0.2.0");
    ASSERT_TRUE(newer.has_value()) << newer.error();
    ASSERT_TRUE(newer->has_value());
    EXPECT_EQ((*newer)->version, "0.3.0");
    EXPECT_EQ((*newer)->notes, "Faster paste");
    EXPECT_EQ((*newer)->pub_date, "2025-01-02T03:04:05Z");
    EXPECT_EQ((*newer)->url, "https://example.test/q");
    EXPECT_EQ((*newer)->signature, "c2ln");

    for (std::string_view not_newer : {"0.2.0", "0.1.9", "0.2.0-rc.1", "v0.2.0+rebuild"}) {
        auto result = parse_update_manifest(manifest(not_newer, OUR_BUILD), PLATFORM, "0.2.0");
        ASSERT_TRUE(result.has_value()) << not_newer << ": " << result.error();
        EXPECT_FALSE(result->has_value()) << not_newer;
    }
}

TEST(UpdateManifest, UpToDateNeedsNoBuildForThisPlatform) {
    auto result = parse_update_manifest(manifest("0.2.0", "{}"), PLATFORM, "0.2.0");
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_FALSE(result->has_value());
}

TEST(UpdateManifest, OptionalTextsMayBeMissing) {
    auto result = parse_update_manifest(R"({"version":"1.0.0","platforms":)" + OUR_BUILD + "}", PLATFORM, "0.2.0");
    ASSERT_TRUE(result.has_value() && result->has_value());
    EXPECT_EQ((*result)->notes, "");
    EXPECT_EQ((*result)->pub_date, "");
}

TEST(UpdateManifest, RejectsBrokenManifests) {
    const std::string cases[] = {
        "",
        "{\"version\":",
        "[]",
        R"({"notes":"x","platforms":{}})",
        R"({"version":3,"platforms":{}})",
        manifest("three", OUR_BUILD),
        manifest("0.3.0", "{}"),
        manifest("0.3.0", R"({"darwin-aarch64":{"url":"u","signature":"s"}})"),
        manifest("0.3.0", R"({"linux-x86_64":{"signature":"s"}})"),
        manifest("0.3.0", R"({"linux-x86_64":{"url":"u"}})"),
        manifest("0.3.0", R"({"linux-x86_64":"u"})"),
        R"({"version":"0.3.0","notes":7,"platforms":)" + OUR_BUILD + "}",
        R"({"version":"0.3.0"})",
    };
    for (const auto& text : cases) {
        auto result = parse_update_manifest(text, PLATFORM, "0.2.0");
        EXPECT_FALSE(result.has_value()) << text;
    }
}

}  // namespace
