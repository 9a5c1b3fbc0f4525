#include <gtest/gtest.h>

#include "core/fake/recording_desktop_app.h"
#include "engine/injection_commands.h"
#include "fake_platform_fixture.h"

namespace {
class InjectionCommands : public FakePlatformTest {
protected:
    void SetUp() override {
        FakePlatformTest::SetUp();
        fake_system_events_windows({{42, "org.gnome.gedit"}, {9, "io.quendrava.app"}});
        fake_system_events_front({.window = 42, .identifier = std::string("org.gnome.gedit")});
    }

    std::shared_ptr<RecordingDesktopApp> desktop = std::make_shared<RecordingDesktopApp>();
    AppHandle app{desktop};
};

TEST_F(InjectionCommands, PermissionChecksAnswerWhatTheDesktopAllows) {
    for (bool allowed : {true, false}) {
        SCOPED_TRACE(allowed);
        fake_permissions_accessibility_answers({allowed});
        fake_permissions_input_monitoring(allowed);
        EXPECT_EQ(check_accessibility_permission_command(), Json(allowed));
        EXPECT_EQ(check_input_monitoring_command(), Json(allowed));
        EXPECT_EQ(request_input_monitoring_command(), Json(allowed));
    }
}

TEST_F(InjectionCommands, OpenCommandsOpenTheirPaneAndAnswerNull) {
    EXPECT_EQ(open_accessibility_settings_command(), Json(nullptr));
    EXPECT_EQ(open_input_monitoring_command(), Json(nullptr));
    EXPECT_EQ(calls_starting("settings.open"),
              (std::vector<std::string>{"settings.open accessibility", "settings.open input_monitoring"}));
}

TEST_F(InjectionCommands, InjectTextAnswersNullOrThePasteError) {
    auto pasted = inject_text_command(app, "hi");
    ASSERT_TRUE(pasted.has_value());
    EXPECT_EQ(*pasted, Json(nullptr));

    fake_keystrokes_set_faults(Chord::paste, {.down_fails = true});
    auto failed = inject_text_command(app, "hi");
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error(), "CGEvent: Failed to create key-down event");
}

// The page's Insert button is in our own window: the text must go to the
// window that was active before ours, brought back before the paste chord,
// and to no other window when that one is gone.
TEST_F(InjectionCommands, InjectTextFirstBringsBackTheWindowActiveBeforeOurs) {
    struct Case {
        const char* name;
        bool ours_in_front;
        OtherWindow before_ours;
        std::vector<std::string> activations;
        const char* error;  // nullptr: pasted
    };
    const Case cases[] = {
        {"the window before ours", true, {42, "org.gnome.gedit"}, {"system.activate_window 42 org.gnome.gedit"}, nullptr},
        {"another program in front already", false, {}, {}, nullptr},
        {"the window before ours was closed", true, {43, "Gedit"}, {"system.activate_window 43 Gedit"},
         "The window to paste into was closed"},
        {"none seen before ours", true, {}, {}, "There is no window to paste into"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        if (c.ours_in_front) fake_system_events_front({.window = 9, .identifier = std::string("io.quendrava.app")});
        desktop->set_last_other_window(c.before_ours);

        auto inserted = inject_text_command(app, "hi");
        EXPECT_EQ(calls_starting("system.activate"), c.activations);
        if (c.error != nullptr) {
            ASSERT_FALSE(inserted.has_value());
            EXPECT_EQ(inserted.error(), c.error);
            EXPECT_TRUE(calls_starting("keys.down").empty()) << "pasted into another window";
            continue;
        }
        ASSERT_TRUE(inserted.has_value()) << inserted.error();
        if (!c.activations.empty()) {
            EXPECT_LT(time_of(c.activations.front()), time_of("keys.down paste"));
        }
    }
}
}  // namespace
