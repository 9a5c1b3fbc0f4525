#include <gtest/gtest.h>

#include <chrono>

#include "core/fake/recording_desktop_app.h"
#include "platform/fake/fake_calls.h"
#include "shell/main_window.h"
#include "stderr_capture.h"

namespace {
using namespace std::chrono_literals;

class MainWindowRules : public ::testing::Test {
protected:
    void SetUp() override { reset_fake_calls(); }
    std::shared_ptr<RecordingDesktopApp> app = std::make_shared<RecordingDesktopApp>();
    AppHandle handle{app};
};

TEST_F(MainWindowRules, ShowBringsBackAHiddenMinimisedWindow) {
    app->add_window("main", {.visible = false, .minimized = true, .focused = false});
    StderrCapture err;
    show_main_window(handle);
    auto window = app->window("main");
    EXPECT_TRUE(window->visible && !window->minimized && window->focused);
    EXPECT_EQ(app->calls(), (std::vector<std::string>{"is_visible main", "show main", "unminimize main",
                                                      "focus main", "bring_to_front"}));
    EXPECT_EQ(fake_call_names(), std::vector<std::string>{"activation_policy.set regular"});
    EXPECT_EQ(err.text(),
              "[Window] show_main_window called\n"
              "[Window] Found main window, visible=false\n"
              "[Window] show=ok, unminimize=ok, focus=ok\n"
              "[Window] AppleScript: status=0, stderr=\n");
}

TEST_F(MainWindowRules, EachWindowStepIsTriedWhateverTheOneBefore) {
    app->add_window("main");
    app->fail_operation("show", "no display");
    app->fail_operation("is_visible", "gone");
    StderrCapture err;
    show_main_window(handle);
    EXPECT_NE(err.text().find("[Window] Found main window, visible=false\n"), std::string::npos);
    EXPECT_NE(err.text().find("[Window] show=no display, unminimize=ok, focus=ok\n"), std::string::npos);
    EXPECT_TRUE(app->window("main")->focused);
}

TEST_F(MainWindowRules, MissingMainWindowStillRaisesTheProgram) {
    app->add_window("indicator");
    app->fail_operation("bring_to_front", "no window to raise");
    StderrCapture err;
    show_main_window(handle);
    EXPECT_EQ(err.text(),
              "[Window] show_main_window called\n"
              "[Window] ERROR: main window not found!\n"
              "[Window] AppleScript error: no window to raise\n");
    EXPECT_EQ(app->calls(), std::vector<std::string>{"bring_to_front"});
}

TEST_F(MainWindowRules, CloseRequestHidesAnyWindowAndReappliesThePolicyLater) {
    for (const char* label : {"main", "indicator-2"}) {
        SCOPED_TRACE(label);
        reset_fake_calls();
        app->add_window(label, {.visible = true});
        StderrCapture err;
        WindowEvent event{WindowEventKind::close_requested};
        auto asked = std::chrono::steady_clock::now();
        on_window_event(handle, label, event);
        EXPECT_TRUE(event.close_prevented);
        EXPECT_FALSE(app->window(label)->visible);
        EXPECT_TRUE(app->has_window(label));
        EXPECT_EQ(err.text(),
                  "[Window] Close requested — hiding (app stays running)\n"
                  "[Window] Forced activation policy to Regular (CGEventTap protection)\n");
        ASSERT_TRUE(err.wait_for("[Window] Re-enforced activation policy (delayed)\n", 5s));
        auto calls = fake_calls();
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_GE(calls[1].at - asked, 500ms);
    }
}

TEST_F(MainWindowRules, AFailingHideStillPreventsTheClose) {
    app->add_window("main", {.visible = true});
    app->fail_operation("hide", "cannot hide");
    StderrCapture err;
    WindowEvent event{WindowEventKind::close_requested};
    on_window_event(handle, "main", event);
    EXPECT_TRUE(event.close_prevented);
    ASSERT_TRUE(err.wait_for("(delayed)", 5s));
}

TEST_F(MainWindowRules, ReopenShowsTheWindowOnlyWhenNoneIsVisible) {
    app->add_window("main", {.visible = false});
    app->add_window("indicator", {.visible = true});
    {
        StderrCapture err;
        on_run_event(handle, RunEvent::reopen);
        EXPECT_EQ(err.text(), "");
        EXPECT_FALSE(app->window("main")->visible);
    }
    app->hide_window("indicator");
    StderrCapture err;
    on_run_event(handle, RunEvent::reopen);
    EXPECT_TRUE(err.text().starts_with("[Window] Dock icon clicked — reopening\n[Window] show_main_window called\n"));
    EXPECT_TRUE(app->window("main")->visible);
}

TEST_F(MainWindowRules, EveryLoopPassReappliesThePolicyAndExitIsNeverPrevented) {
    app->add_window("main", {.visible = true});
    on_run_event(handle, RunEvent::main_events_cleared);
    on_run_event(handle, RunEvent::main_events_cleared);
    on_run_event(handle, RunEvent::exit_requested);
    EXPECT_EQ(fake_call_names(),
              (std::vector<std::string>{"activation_policy.set regular", "activation_policy.set regular"}));
    EXPECT_EQ(app->calls(), std::vector<std::string>{});
    EXPECT_FALSE(app->exit_code().has_value());
}

TEST_F(MainWindowRules, SecondInstanceShowsTheMainWindow) {
    app->add_window("main", {.visible = false});
    StderrCapture err;
    on_second_instance(handle, {"--ignored"}, "/ignored");
    EXPECT_TRUE(app->window("main")->visible);
    EXPECT_TRUE(app->window("main")->focused);
}
}  // namespace
