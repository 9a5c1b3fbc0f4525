#include <gtest/gtest.h>

#include "engine/app_context.h"
#include "fake_platform_fixture.h"

namespace {
using std::chrono::milliseconds;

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

struct SaveCase {
    const char* name;
    std::uint64_t window;
    std::expected<std::string, std::string> identifier;
    std::optional<std::string> previous_after;
    std::uint64_t previous_window_after;
    bool logged;
};

TEST_F(AppContextTest, SavesTheFrontApplicationExceptOurOwn) {
    const std::vector<SaveCase> cases = {
        {"an application", 11, std::string(" org.gnome.Terminal\n"), "org.gnome.Terminal", 11, true},
        {"our own window", 12, std::string("io.quendrava.app"), "org.gnome.Terminal", 11, false},
        {"no answer", 13, std::string(" \n"), "org.gnome.Terminal", 11, false},
        {"desktop not reachable", 0, std::unexpected(std::string("Cannot open display")), "org.gnome.Terminal", 11,
         false},
        {"another application", 15, std::string("Firefox"), "Firefox", 15, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake_system_events_front({.window = c.window, .identifier = c.identifier});
        testing::internal::CaptureStderr();
        save_foreground_app_thread();
        std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(PREVIOUS_APP.copy(), c.previous_after);
        EXPECT_EQ(PREVIOUS_WINDOW.copy(), c.previous_window_after);
        EXPECT_EQ(log, c.logged ? "[Context] Saved foreground app: " + *c.previous_after + "\n" : "");
    }
}

TEST_F(AppContextTest, SaveRunsOnItsOwnThreadAndReturnsAtOnce) {
    fake_system_events_front({.identifier = std::string("Thunderbird")});
    save_foreground_app();
    ASSERT_TRUE(wait_for_fake_call("system.window", milliseconds(2000)));
    auto deadline = std::chrono::steady_clock::now() + milliseconds(2000);
    while (PREVIOUS_APP.copy() != "Thunderbird" && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    EXPECT_EQ(PREVIOUS_APP.copy(), "Thunderbird");
}

// The saved window itself comes back, not the top window of its program; the
// program's top window only once the saved one is gone.
TEST_F(AppContextTest, RefocusActivatesTheSavedWindowOrElseItsApplication) {
    PREVIOUS_APP.set("org.example.Player");
    PREVIOUS_WINDOW.set(21);
    fake_system_events_windows({{22, "org.example.Player"}, {21, "org.example.Player"}});
    refocus_previous_app();
    EXPECT_EQ(calls_starting("system.activate"),
              std::vector<std::string>{"system.activate_window 21 org.example.Player"});

    reset_fake_calls();
    fake_system_events_windows({{22, "org.example.Player"}, {21, "org.example.Other"}});
    refocus_previous_app();
    EXPECT_EQ(calls_starting("system.activate"),
              (std::vector<std::string>{"system.activate_window 21 org.example.Player",
                                        "system.activate org.example.Player"}));
}

// The saved window still focused needs neither the activation nor the wait
// for it; any other window in front, even one of the same program, does.
TEST_F(AppContextTest, RefocusIsSkippedWhileTheSavedWindowIsStillInFront) {
    struct Case {
        const char* name;
        FakeFrontApp front;
        bool refocused;
    };
    const Case cases[] = {
        {"the saved window", {.window = 21, .identifier = std::string("org.example.Player")}, false},
        {"another window of the program", {.window = 22, .identifier = std::string("org.example.Player")}, true},
        {"another program", {.window = 30, .identifier = std::string("Gedit")}, true},
        {"no window", {}, true},
        {"the desktop cannot be asked", {.window = 21, .identifier = std::unexpected(std::string("no display"))},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset_fake_calls();
        PREVIOUS_APP.set("org.example.Player");
        PREVIOUS_WINDOW.set(21);
        fake_system_events_windows({{21, "org.example.Player"}, {22, "org.example.Player"}});
        fake_system_events_front(c.front);
        testing::internal::CaptureStderr();
        auto start = std::chrono::steady_clock::now();
        refocus_previous_app();
        auto took = std::chrono::steady_clock::now() - start;
        std::string log = testing::internal::GetCapturedStderr();
        if (c.refocused) {
            EXPECT_EQ(log, "[Context] Refocusing: org.example.Player\n");
            EXPECT_EQ(calls_starting("system.activate"),
                      std::vector<std::string>{"system.activate_window 21 org.example.Player"});
            EXPECT_GE(took, milliseconds(80));
        } else {
            EXPECT_EQ(log, "[Context] Still in front: org.example.Player\n");
            EXPECT_EQ(calls_starting("system.activate"), std::vector<std::string>{});
            EXPECT_LT(took, milliseconds(80));
        }
    }
}

TEST_F(AppContextTest, RefocusActivatesTheSavedApplicationAndWaits80Ms) {
    testing::internal::CaptureStderr();
    auto start = std::chrono::steady_clock::now();
    refocus_previous_app();
    auto nothing_saved = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(calls_starting("system.activate"), std::vector<std::string>{});
    EXPECT_LT(nothing_saved, milliseconds(80));

    PREVIOUS_APP.set("Evil\"; do shell script \"rm\\");
    testing::internal::CaptureStderr();
    start = std::chrono::steady_clock::now();
    refocus_previous_app();
    auto with_saved = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[Context] Refocusing: Evil\"; do shell script \"rm\\\n");
    EXPECT_EQ(calls_starting("system.activate"),
              std::vector<std::string>{"system.activate Evil\"; do shell script \"rm\\"});
    EXPECT_GE(with_saved, milliseconds(80));
    EXPECT_EQ(PREVIOUS_APP.copy(), "Evil\"; do shell script \"rm\\");
}
}  // namespace
