#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/system_language.h"
#include "speech/local_stt_language.h"

namespace {

TEST(LanguageFromListing, TakesTheFirstQuotedOrHyphenatedEntry) {
    struct Case { std::optional<std::string> listing; const char* expected; };
    const std::vector<Case> cases = {
        {"(\n    \"en-US\",\n    \"de-DE\"\n)\n", "en"},
        {"(\n    \"zh-Hans-CN\",\n    en\n)\n", "zh"},
        {"(\n    en,\n    \"fr-FR\"\n)\n", "fr"},  // a bare entry is skipped
        {"(\n    \"DE\"\n)\n", "de"},
        {"(\n  , \"pt-BR\" ,\n)\n", "pt"},
        {"(\n    en\n)\n", "en"},       // no line qualifies
        {"", "en"},
        {std::nullopt, "en"},
        {"(\n    \"\xff\xfe-xx\"\n)\n", "en"},  // not UTF-8
    };
    for (const auto& c : cases) {
        EXPECT_EQ(language_from_listing(c.listing ? std::optional<std::string_view>(*c.listing) : std::nullopt),
                  c.expected)
            << (c.listing ? *c.listing : "(none)");
    }
}

// The Linux layer, compiled into this test: what the locale variables become.
class LocaleVariables : public ::testing::Test {
protected:
    static constexpr const char* NAMES[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    void SetUp() override {
        for (const char* name : NAMES) {
            if (const char* v = std::getenv(name)) saved_.emplace_back(name, v);
            ::unsetenv(name);
        }
    }
    void TearDown() override {
        for (const char* name : NAMES) ::unsetenv(name);
        for (auto& [name, value] : saved_) ::setenv(name.c_str(), value.c_str(), 1);
    }
    std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(LocaleVariables, BecomeAListingInPrecedenceOrder) {
    struct Case { std::vector<std::pair<const char*, const char*>> vars; std::optional<std::string> listing; const char* language; };
    const std::vector<Case> cases = {
        {{}, std::nullopt, "en"},
        {{{"LANG", "C.UTF-8"}}, std::nullopt, "en"},
        {{{"LANG", "de_DE.UTF-8"}}, "(\n    \"de-DE\",\n)\n", "de"},
        {{{"LANG", "en_US.UTF-8"}, {"LC_MESSAGES", "fr_CA.UTF-8@euro"}}, "(\n    \"fr-CA\",\n    \"en-US\",\n)\n", "fr"},
        {{{"LANG", "en_GB.UTF-8"}, {"LC_ALL", "POSIX"}, {"LANGUAGE", "sv:nb_NO"}},
         "(\n    \"sv\",\n    \"nb-NO\",\n    \"en-GB\",\n)\n", "sv"},
    };
    for (const auto& c : cases) {
        SetUp();
        for (auto [name, value] : c.vars) ::setenv(name, value, 1);
        const auto listing = preferred_languages_text();
        EXPECT_EQ(listing, c.listing);
        EXPECT_EQ(language_from_listing(listing ? std::optional<std::string_view>(*listing) : std::nullopt), c.language);
    }
}

}  // namespace
