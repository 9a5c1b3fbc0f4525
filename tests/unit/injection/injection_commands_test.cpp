#include <gtest/gtest.h>

#include "engine/injection_commands.h"
#include "fake_platform_fixture.h"

namespace {
class InjectionCommands : public FakePlatformTest {};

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
    auto pasted = inject_text_command("hi");
    ASSERT_TRUE(pasted.has_value());
    EXPECT_EQ(*pasted, Json(nullptr));

    fake_keystrokes_set_faults(Chord::paste, {.down_fails = true});
    auto failed = inject_text_command("hi");
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error(), "CGEvent: Failed to create key-down event");
}
}  // namespace
