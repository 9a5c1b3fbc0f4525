#include <gtest/gtest.h>

#include <memory>

#include "app/commands.h"
#include "app/commands_state.h"
#include "core/fake/recording_desktop_app.h"
#include "core/runtime.h"
#include "desktop/stderr_capture.h"
#include "engine/dictation.h"
#include "platform/fake/audio_input_fake.h"
#include "platform/fake/keystrokes_fake.h"
#include "platform/fake/pasteboard_fake.h"
#include "engine/shortcut_state.h"
#include "speech/cloud_client.h"
#include "support/process_state_reset.h"

namespace {
// The answers follow the dictation's owner: a page start, then a command
// run on a selection.
TEST(StateCommands, RecordingAndCommandModeAreAnsweredFromTheDictation) {
    fake_audio_input::reset();
    fake_keystrokes_on_chord([](Chord chord) {
        if (chord == Chord::copy) fake_pasteboard_hold(std::string("selected"));
    });
    const AppHandle app{std::make_shared<RecordingDesktopApp>()};
    reset_dictation_for_tests();
    EXPECT_EQ(is_recording(), false);
    EXPECT_EQ(is_command_mode(), false);

    ASSERT_TRUE(wait_for_task(start_recording(app)));
    EXPECT_EQ(is_recording(), true);
    EXPECT_EQ(is_command_mode(), false);

    reset_dictation_for_tests();
    EXPECT_EQ(fake_audio_input::live_streams(), 0u);
    ASSERT_TRUE(wait_for_task(start_command_mode(app)));
    EXPECT_EQ(is_recording(), true);
    EXPECT_EQ(is_command_mode(), true);

    reset_dictation_for_tests();
    EXPECT_EQ(fake_audio_input::live_streams(), 0u);
    fake_keystrokes_reset();
    EXPECT_EQ(is_recording(), false);
    EXPECT_EQ(is_command_mode(), false);
}

TEST(StateCommands, ShortcutsReadEachGlobalEmptyAsEmptyText) {
    DICTATE_SHORTCUT.set("fn");
    COMMAND_SHORTCUT.set("ctrl+shift+KeyE");
    EXPECT_EQ(get_shortcuts(), (Json{{"dictate", "fn"}, {"command", "ctrl+shift+KeyE"}}));
    reset_process_state();
    EXPECT_EQ(get_shortcuts(), (Json{{"dictate", ""}, {"command", ""}}));
}

TEST(StateCommands, AuthTokenIsStoredAsGivenAndNeverLogged) {
    {
        StderrCapture err;
        EXPECT_EQ(set_auth_token("  secret-token  "), nullptr);
        EXPECT_EQ(AUTH_TOKEN.copy(), "  secret-token  ");
        EXPECT_EQ(err.text(), "[Auth] Token set\n");
    }
    StderrCapture err;
    EXPECT_EQ(set_auth_token(""), nullptr);
    EXPECT_FALSE(AUTH_TOKEN.copy().has_value());
    EXPECT_EQ(err.text(), "[Auth] Token cleared\n");
}
}  // namespace
