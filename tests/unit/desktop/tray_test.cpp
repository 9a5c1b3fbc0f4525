#include <gtest/gtest.h>

#include "core/fake/recording_desktop_app.h"
#include "platform/fake/fake_calls.h"
#include "shell/tray.h"
#include "stderr_capture.h"

namespace {
class Tray : public ::testing::Test {
protected:
    void SetUp() override {
        reset_fake_calls();
        app->add_window("main", {.visible = false});
    }
    std::shared_ptr<RecordingDesktopApp> app = std::make_shared<RecordingDesktopApp>();
    AppHandle handle{app};
};

TEST_F(Tray, MenuHasShowThenQuitAndTheTooltip) {
    ASSERT_TRUE(create_tray_menu(handle).has_value());
    auto tray = app->tray();
    ASSERT_TRUE(tray.has_value());
    ASSERT_EQ(tray->items.size(), 2u);
    EXPECT_EQ(tray->items[0].id, "show");
    EXPECT_EQ(tray->items[0].text, "Show Window");
    EXPECT_EQ(tray->items[1].id, "quit");
    EXPECT_EQ(tray->items[1].text, "Quit Quendrava");
    EXPECT_EQ(tray->tooltip, "Quendrava - Hold Ctrl+Shift+Space to dictate");

    // The handlers the tray calls reach the menu and pointer rules.
    StderrCapture err;
    tray->on_menu("show");
    EXPECT_TRUE(app->window("main")->visible);
    tray->on_icon_event(TrayEventKind::leave);
    EXPECT_NE(err.text().find("[Tray] Event: 4\n"), std::string::npos);
    tray->on_menu("quit");
    EXPECT_EQ(app->exit_code(), 0);
}

TEST_F(Tray, AFailureToCreateTheTrayIsReturned) {
    app->fail_operation("create_tray", "no tray");
    auto created = create_tray_menu(handle);
    ASSERT_FALSE(created.has_value());
    EXPECT_EQ(created.error(), "no tray");
}

TEST_F(Tray, MenuIdsAreMatchedExactly) {
    for (const char* id : {"Quit", "quit ", "", "Show", "hide"}) on_menu_event(handle, id);
    EXPECT_FALSE(app->exit_code().has_value());
    EXPECT_FALSE(app->window("main")->visible);
    on_menu_event(handle, "quit");
    EXPECT_EQ(app->exit_code(), 0);
}

TEST_F(Tray, OnlyAClickShowsTheWindow) {
    const std::pair<TrayEventKind, int> others[] = {
        {TrayEventKind::double_click, 1}, {TrayEventKind::enter, 2}, {TrayEventKind::move, 3}};
    for (auto [kind, position] : others) {
        StderrCapture err;
        on_tray_icon_event(handle, kind);
        EXPECT_EQ(err.text(), "[Tray] Event: " + std::to_string(position) + "\n");
    }
    EXPECT_FALSE(app->window("main")->visible);

    // Press and release may both arrive as clicks: each shows the window fully.
    StderrCapture err;
    on_tray_icon_event(handle, TrayEventKind::click);
    on_tray_icon_event(handle, TrayEventKind::click);
    auto text = err.text();
    EXPECT_TRUE(text.starts_with("[Tray] Event: 0\n[Tray] Click detected!\n[Window] show_main_window called\n"));
    std::size_t shows = 0;
    for (auto at = text.find("show_main_window called"); at != std::string::npos;
         at = text.find("show_main_window called", at + 1)) {
        ++shows;
    }
    EXPECT_EQ(shows, 2u);
    EXPECT_TRUE(app->window("main")->visible);
}
}  // namespace
