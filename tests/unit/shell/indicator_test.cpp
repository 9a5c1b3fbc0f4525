// The recording pills: placement arithmetic on the screens the platform
// reports, the windows per monitor, hiding, and the timed hides.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fmt/core.h>
#include <memory>

#include "core/fake/recording_desktop_app.h"
#include "platform/fake/screens_fake.h"
#include "shell/indicator.h"

using testing::ElementsAre;
using testing::HasSubstr;

namespace {
ScreenFrames screen(double width, double height, double bottom_inset) {
    return {{0, 0, width, height}, {0, bottom_inset, width, height - bottom_inset}};
}

struct Desk {
    std::shared_ptr<RecordingDesktopApp> app = std::make_shared<RecordingDesktopApp>();
    AppHandle handle{app};
    Desk(std::vector<Monitor> monitors) {
        app->add_window("indicator");
        app->set_page_address("indicator", "quendrava://localhost/overlay.html");
        app->set_monitors(std::move(monitors));
    }
};

std::string shown_with_log(const AppHandle& handle) {
    testing::internal::CaptureStderr();
    show_indicator(handle);
    return testing::internal::GetCapturedStderr();
}

std::vector<std::string> calls_for(const RecordingDesktopApp& app, const std::string& label) {
    std::vector<std::string> found;
    for (const auto& call : app.calls()) {
        if (call.ends_with(" " + label)) found.push_back(call);
    }
    return found;
}

class IndicatorTest : public testing::Test {
protected:
    void SetUp() override { fake_screens_reset(); }
    void TearDown() override { fake_screens_reset(); }
};

struct PlacementCase {
    const char* name;
    Monitor monitor;
    std::expected<std::vector<ScreenFrames>, std::string> screens;
    int offset;
    std::int32_t x;
    std::int32_t y;
};

TEST_F(IndicatorTest, PlacesThePillAboveTheBottomEdgeAndAnyDock) {
    const Monitor full_hd{0, 0, 1920, 1080, 1.0};
    const std::vector<PlacementCase> cases = {
        {"dock of 70 points", full_hd, std::vector{screen(1920, 1080, 70)}, 90, 880, 956},
        {"no dock", full_hd, std::vector{screen(1920, 1080, 0)}, 30, 880, 1016},
        {"inset of exactly 5 points", full_hd, std::vector{screen(1920, 1080, 5)}, 30, 880, 1016},
        {"inset just above 5 points", full_hd, std::vector{screen(1920, 1080, 5.5)}, 25, 880, 1021},
        {"visible area below the frame", full_hd, std::vector{screen(1920, 1080, -40)}, 30, 880, 1016},
        {"scale 2, fractional inset truncated", {0, 0, 2880, 1800, 2.0}, std::vector{screen(1440, 900, 70.25)}, 160,
         1360, 1606},
        {"frame 1 wider and 2 taller still matches", full_hd, std::vector{screen(1921, 1082, 70)}, 90, 880, 956},
        {"frame 3 wider does not match", full_hd, std::vector{screen(1923, 1080, 70)}, 30, 880, 1016},
        {"frame 3 taller does not match", full_hd, std::vector{screen(1920, 1077, 70)}, 30, 880, 1016},
        {"logical size rounded, not truncated", {0, 0, 2560, 1600, 1.5}, std::vector{screen(1709, 1069, 40)}, 80,
         1200, 1486},
        {"a matching screen without dock does not decide", full_hd,
         std::vector{screen(1920, 1080, 2), screen(1280, 800, 60), screen(1920, 1080, 40)}, 60, 880, 986},
        {"screens unavailable", full_hd, std::unexpected(std::string("no display")), 30, 880, 1016},
        {"no screens", full_hd, std::vector<ScreenFrames>{}, 30, 880, 1016},
        {"monitor left of and above the origin", {-1280, -200, 1280, 800, 1.0}, std::vector<ScreenFrames>{}, 30, -720,
         536},
        {"odd width halves toward zero", {0, 0, 1365, 768, 1.0}, std::vector<ScreenFrames>{}, 30, 602, 704},
        {"monitor narrower than the pill", {0, 0, 99, 200, 1.0}, std::vector<ScreenFrames>{}, 30, -30, 136},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake_screens_set(c.screens);
        Desk desk({c.monitor});
        auto log = shown_with_log(desk.handle);
        EXPECT_THAT(log, HasSubstr(fmt::format("[Indicator] Monitor 0: bottom_offset={}px\n", c.offset)));
        auto window = desk.app->window("indicator");
        ASSERT_TRUE(window.has_value());
        EXPECT_EQ(window->position, std::make_pair(c.x, c.y));
    }
}

TEST_F(IndicatorTest, MonitorsOfTheSameSizeTakeTheSameScreen) {
    fake_screens_set(std::vector{screen(1920, 1080, 1), screen(1920, 1080, 70), screen(1920, 1080, 0)});
    Desk desk({{0, 0, 1920, 1080, 1.0}, {1920, 0, 1920, 1080, 1.0}});
    auto log = shown_with_log(desk.handle);
    EXPECT_THAT(log, HasSubstr("[Indicator] Monitor 0: bottom_offset=90px\n"));
    EXPECT_THAT(log, HasSubstr("[Indicator] Monitor 1: bottom_offset=90px\n"));
    EXPECT_EQ(desk.app->window("indicator-1")->position, std::make_pair(1920 + 880, 956));
}

TEST_F(IndicatorTest, ShowsAPillOnEveryMonitorAndKeepsTheFurtherWindows) {
    Desk desk({{0, 0, 1920, 1080, 1.0}, {1920, 0, 1280, 1024, 1.0}, {-1024, 100, 1024, 768, 1.0}});
    auto log = shown_with_log(desk.handle);
    EXPECT_EQ(log,
              "[Indicator] Showing on 3 monitor(s)\n"
              "[Indicator] Monitor 0: bottom_offset=30px\n"
              "[Indicator] Monitor 1: bottom_offset=30px\n"
              "[Indicator] Monitor 2: bottom_offset=30px\n");

    const std::vector<std::pair<std::string, std::pair<std::int32_t, std::int32_t>>> expected = {
        {"indicator", {880, 1016}}, {"indicator-1", {2480, 960}}, {"indicator-2", {-592, 804}}};
    for (const auto& [label, position] : expected) {
        SCOPED_TRACE(label);
        auto window = desk.app->window(label);
        ASSERT_TRUE(window.has_value());
        EXPECT_TRUE(window->visible);
        EXPECT_FALSE(window->focused);
        EXPECT_TRUE(window->always_on_top);
        EXPECT_TRUE(window->ignores_cursor);
        EXPECT_EQ(window->position, position);
    }
    EXPECT_THAT(calls_for(*desk.app, "indicator-1"),
                ElementsAre("create_window indicator-1", "set_position indicator-1", "show indicator-1",
                            "set_always_on_top indicator-1", "set_ignore_cursor_events indicator-1"));

    auto definition = desk.app->created_definition("indicator-1");
    ASSERT_TRUE(definition.has_value());
    EXPECT_EQ(definition->page, "overlay.html");
    EXPECT_EQ(definition->size, (WindowSize{160, 34}));
    EXPECT_FALSE(definition->visible);
    EXPECT_FALSE(definition->focus);
    EXPECT_FALSE(definition->resizable);
    EXPECT_FALSE(definition->decorations);
    EXPECT_TRUE(definition->transparent);
    EXPECT_TRUE(definition->always_on_top);
    EXPECT_TRUE(definition->skip_taskbar);

    // Hidden between recordings, reused at the next one.
    hide_indicator(desk.handle);
    show_indicator(desk.handle);
    auto creations = std::ranges::count_if(desk.app->calls(), [](const std::string& c) {
        return c.starts_with("create_window");
    });
    EXPECT_EQ(creations, 2);
    EXPECT_TRUE(desk.app->window("indicator-2")->visible);
}

TEST_F(IndicatorTest, AWindowThatCannotBeMadeLeavesTheOtherMonitorsTheirPills) {
    Desk desk({{0, 0, 1920, 1080, 1.0}, {1920, 0, 1920, 1080, 1.0}, {3840, 0, 1920, 1080, 1.0}});
    desk.app->fail_operation("create_window indicator-1", "out of windows");
    auto log = shown_with_log(desk.handle);
    EXPECT_THAT(log, HasSubstr("[Indicator] Monitor 1: bottom_offset=30px\n"
                               "[Indicator] Failed to create window indicator-1: out of windows\n"
                               "[Indicator] Monitor 2: bottom_offset=30px\n"));
    EXPECT_FALSE(desk.app->window("indicator-1").has_value());
    EXPECT_TRUE(desk.app->window("indicator")->visible);
    EXPECT_TRUE(desk.app->window("indicator-2")->visible);
    EXPECT_EQ(desk.app->window("indicator-2")->position, std::make_pair(3840 + 880, 1016));
}

TEST_F(IndicatorTest, AFailingWindowStepDoesNotStopTheStepsAfterIt) {
    for (const std::string failing : {"set_position", "show", "set_always_on_top"}) {
        SCOPED_TRACE(failing);
        Desk desk({{0, 0, 1920, 1080, 1.0}});
        desk.app->fail_operation(failing, "refused");
        show_indicator(desk.handle);
        EXPECT_THAT(calls_for(*desk.app, "indicator"),
                    ElementsAre("set_position indicator", "show indicator", "set_always_on_top indicator",
                                "set_ignore_cursor_events indicator"));
        EXPECT_TRUE(desk.app->window("indicator")->ignores_cursor);
    }
}

TEST_F(IndicatorTest, ShowsNothingWithoutTheIndicatorWindowOrWithoutMonitors) {
    {
        auto app = std::make_shared<RecordingDesktopApp>();
        app->set_monitors(std::vector<Monitor>{{0, 0, 1920, 1080, 1.0}});
        EXPECT_EQ(shown_with_log(AppHandle{app}), "[Indicator] Window not found!\n");
        EXPECT_TRUE(app->calls().empty());
    }
    const std::vector<std::expected<std::vector<Monitor>, std::string>> no_monitors = {
        std::vector<Monitor>{}, std::unexpected(std::string("display gone"))};
    for (const auto& monitors : no_monitors) {
        Desk desk({});
        desk.app->set_monitors(monitors);
        EXPECT_EQ(shown_with_log(desk.handle), "[Indicator] No monitors found!\n");
        EXPECT_FALSE(desk.app->window("indicator")->visible);
        EXPECT_EQ(desk.app->window("indicator")->position, std::nullopt);
    }
}

TEST_F(IndicatorTest, FurtherWindowsShowTheDevelopmentServerPageWhenTheFirstDoes) {
    struct PageCase {
        std::optional<std::string> first_page;  // none: the address cannot be asked
        std::string expected;
    };
    const std::vector<PageCase> cases = {
        {"http://localhost:1420/overlay.html", "http://localhost:1420/overlay.html"},
        {"https://dev.example:5173/overlay.html", "https://dev.example:5173/overlay.html"},
        {"quendrava://localhost/overlay.html", "overlay.html"},
        {"about:blank", "overlay.html"},
        {std::nullopt, "overlay.html"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first_page.value_or("(no answer)"));
        Desk desk({{0, 0, 1920, 1080, 1.0}, {1920, 0, 1920, 1080, 1.0}});
        if (c.first_page) desk.app->set_page_address("indicator", *c.first_page);
        else desk.app->fail_operation("page_address", "no page loaded");
        show_indicator(desk.handle);
        ASSERT_TRUE(desk.app->created_definition("indicator-1").has_value());
        EXPECT_EQ(desk.app->created_definition("indicator-1")->page, c.expected);
    }
}

TEST_F(IndicatorTest, HidesTheFirstWindowAndTheNumberedOnesUpToSeven) {
    auto app = std::make_shared<RecordingDesktopApp>();
    RecordingDesktopApp::WindowModel shown;
    shown.visible = true;
    for (const char* label : {"indicator", "indicator-1", "indicator-3", "indicator-7", "indicator-8", "main"}) {
        app->add_window(label, shown);
    }
    app->fail_operation("hide indicator-1", "refused");
    testing::internal::CaptureStderr();
    hide_indicator(AppHandle{app});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[Indicator] Hidden\n");
    EXPECT_FALSE(app->window("indicator")->visible);
    EXPECT_FALSE(app->window("indicator-3")->visible);
    EXPECT_FALSE(app->window("indicator-7")->visible);
    EXPECT_TRUE(app->window("indicator-8")->visible);
    EXPECT_TRUE(app->window("main")->visible);

    auto empty = std::make_shared<RecordingDesktopApp>();
    testing::internal::CaptureStderr();
    hide_indicator(AppHandle{empty});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[Indicator] Hidden\n");
    EXPECT_TRUE(empty->calls().empty());
}

}  // namespace
