#include <gtest/gtest.h>

#include "engine/app_context.h"
#include "fake_platform_fixture.h"

namespace {
class AppContextTest : public FakePlatformTest {};

struct ClassificationCase {
    std::string app_name;
    std::string window_title;
    std::string category;
};

// Names and titles as the desktop reports them, before lower-casing.
TEST_F(AppContextTest, ClassifiesTheFrontApplication) {
    const std::vector<ClassificationCase> cases = {
        {"Mail", "Anything at all", "email"},
        {"Google Chrome", "Inbox (3) - Gmail", "email"},
        {"Google Chrome", "Pull request · GitHub", "code"},
        {"Google Chrome", "Weather", "browser"},
        {"Google Chrome", "Team chat - Slack", "messaging"},
        {"Google Chrome", "Roadmap – Notion", "document"},
        {"firefox-esr", "Meeting notes - Google Docs", "document"},
        {"Microsoft Word", "Report.docx", "document"},
        {"Microsoft Outlook", "Calendar", "email"},
        {"Visual Studio Code", "notes.txt", "code"},
        {"Xcode", "notes.txt", "code"},
        {"Terminal", "notes.txt", "terminal"},
        {"iTerm2", "notes.txt", "terminal"},
        {"Terminal", "vim — compose message", "email"},
        {"Code", "Inbox zero.md", "email"},
        {"Archive Utility", "Expanding files", "browser"},
        {"Finder", "Documents", "document"},
        {"Telegram", "Saved messages", "messaging"},
        {"Thunderbird", "Drafts", "email"},
        {"gnome-terminal-", "~/src", "terminal"},
        {"Calculator", "Direct message from Kim", "messaging"},
        {"THUNDERBIRD", "Drafts", "email"},
        {"Calculator", "Sums", "other"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.app_name + " / " + c.window_title);
        fake_system_events_front({.name = c.app_name, .title = c.window_title});
        auto context = get_context();
        ASSERT_TRUE(context.has_value());
        EXPECT_EQ((*context)["category"], c.category);
        EXPECT_EQ((*context)["app_name"], c.app_name);
        EXPECT_EQ((*context)["window_title"], c.window_title);
    }
}

TEST_F(AppContextTest, EmptyAnswersBecomeUnknown) {
    fake_system_events_front({.name = "  \n", .title = ""});
    auto context = get_context();
    ASSERT_TRUE(context.has_value());
    EXPECT_EQ(context->dump(), R"({"app_name":"Unknown","window_title":"Unknown","category":"other"})");
}

// The name the first query gave, trimmed but otherwise unchanged, is what the
// title query looks for: quotes and backslashes are plain characters in it.
TEST_F(AppContextTest, TitleIsAskedForTheNameAsGiven) {
    fake_system_events_front({.name = "  My \"quoted\" app \\ end\n", .title = " A title \n"});
    auto context = get_context();
    ASSERT_TRUE(context.has_value());
    EXPECT_EQ(fake_call_names(),
              (std::vector<std::string>{"system.name", "system.title My \"quoted\" app \\ end"}));
    EXPECT_EQ((*context)["app_name"], "My \"quoted\" app \\ end");
    EXPECT_EQ((*context)["window_title"], "A title");
}

TEST_F(AppContextTest, FailsWhenTheDesktopCannotBeAsked) {
    fake_system_events_front({.name = std::unexpected(std::string("Cannot open display :9"))});
    auto no_name = get_context();
    ASSERT_FALSE(no_name.has_value());
    EXPECT_EQ(no_name.error(), "Cannot open display :9");

    fake_system_events_front({.name = "Terminal", .title = std::unexpected(std::string("Cannot open display :9"))});
    auto no_title = get_context();
    ASSERT_FALSE(no_title.has_value());
    EXPECT_EQ(no_title.error(), "Cannot open display :9");
}

TEST_F(AppContextTest, SerializesCompactlyWithEscapedStrings) {
    AppContext context{"say \"hi\"\\", "tab\there", AppCategory::messaging};
    EXPECT_EQ(serialize_app_context(context),
              R"({"app_name":"say \"hi\"\\","window_title":"tab\there","category":"messaging"})");
    const std::vector<std::pair<AppCategory, std::string>> names = {
        {AppCategory::email, "email"},       {AppCategory::messaging, "messaging"}, {AppCategory::code, "code"},
        {AppCategory::terminal, "terminal"}, {AppCategory::browser, "browser"},     {AppCategory::document, "document"},
        {AppCategory::other, "other"},
    };
    for (const auto& [category, name] : names) EXPECT_EQ(category_json_name(category), name);
}
}  // namespace
