#include <gtest/gtest.h>

#include "core/fake/recording_desktop_app.h"
#include "engine/injection_commands.h"
#include "fake_platform_fixture.h"

namespace {
class InjectionCommands : public FakePlatformTest {
protected:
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
// window that was active before ours, brought back before the paste chord.
TEST_F(InjectionCommands, InjectTextFirstBringsBackTheWindowActiveBeforeOurs) {
    struct Case {
        const char* name;
        OtherWindow before_ours;
        std::vector<std::pair<std::uint64_t, std::string>> saved_by_dictation;  // {} = none
        std::vector<std::string> activations;
    };
    const Case cases[] = {
        {"the window before ours", {42, "XTerm"}, {}, {"system.activate_window 42 XTerm"}},
        {"it replaces what a dictation saved", {42, "XTerm"}, {{7, "Gedit"}}, {"system.activate_window 42 XTerm"}},
        {"none seen: what a dictation saved", {}, {{7, "Gedit"}}, {"system.activate_window 7 Gedit"}},
        {"our own class is never a target", {9, "io.quendrava.app"}, {}, {}},
        {"nothing known: pasted where the focus is", {}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        fake_system_events_windows({{42, "XTerm"}, {7, "Gedit"}, {9, "io.quendrava.app"}});
        for (auto& [id, identifier] : c.saved_by_dictation) remember_previous_window(id, identifier);
        reset_fake_calls();
        desktop->set_last_other_window(c.before_ours);

        ASSERT_TRUE(inject_text_command(app, "hi").has_value());
        EXPECT_EQ(calls_starting("system.activate"), c.activations);
        if (!c.activations.empty()) {
            EXPECT_LT(time_of(c.activations.front()), time_of("keys.down paste"));
        }
    }
}
}  // namespace
