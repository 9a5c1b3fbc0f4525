#include <gtest/gtest.h>

#include "app/commands.h"
#include "app/commands_state.h"
#include "core/state.h"
#include "desktop/stderr_capture.h"
#include "engine/shortcut_state.h"
#include "speech/cloud_client.h"
#include "support/process_state_reset.h"

namespace {
TEST(StateCommands, FlagsAreAnsweredAsTheyStand) {
    for (bool recording : {false, true}) {
        for (bool command_mode : {false, true}) {
            RECORDING = recording;
            COMMAND_MODE = command_mode;
            EXPECT_EQ(is_recording(), recording);
            EXPECT_EQ(is_command_mode(), command_mode);
        }
    }
    RECORDING = false;
    COMMAND_MODE = false;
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
