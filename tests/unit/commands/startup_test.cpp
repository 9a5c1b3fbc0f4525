#include <gtest/gtest.h>

#include <pthread.h>

#include "app/startup.h"
#include "app/startup_threads.h"
#include "core/fake/recording_desktop_app.h"
#include "desktop/stderr_capture.h"
#include "engine/key_listener_state.h"
#include "engine/shortcut_state.h"
#include "platform/fake/fake_calls.h"
#include "platform/fake/global_shortcuts_fake.h"
#include "shell/settings_state.h"
#include "support/file_util.h"
#include "support/process_state_reset.h"
#include "support/temp_home.h"

namespace {
class Setup : public ::testing::Test {
protected:
    void SetUp() override {
        ::unsetenv("XDG_CONFIG_HOME");
        reset_fake_calls();
        fake_global_shortcuts_reset();
        reset_process_state();
    }
    TempHome home;
    std::shared_ptr<RecordingDesktopApp> app = std::make_shared<RecordingDesktopApp>();
    AppHandle handle{app};
};

TEST_F(Setup, StepsRunInOrderWithTheirLines) {
    write_test_file(home.data_folder() / "settings.json",
                    R"({"language": "fr", "dictate_shortcut": "fn", "recording_mode": "toggle"})");
    StderrCapture err;
    ASSERT_TRUE(setup_app(handle).has_value());
    auto path = (home.data_folder() / "settings.json").string();
    // Each line follows the one before; other parts print lines of their own
    // between them (the model choice, conflict warnings seen by pgrep).
    const std::string lines[] = {
        "[Startup] App Nap disabled — activity token leaked (permanent)\n",
        "[Startup] Autostart enabled — Quendrava will launch on login\n",
        "[Startup] No local STT model — will use cloud server. Run download_whisper_model to enable local mode.\n",
        "[Settings] Loaded from " + path + ": hotkey=ctrl_shift_space, mode=toggle, stt=groq, llm=groq, lang=fr\n",
        "[Settings] Recording mode: toggle, dictate=fn, command=ctrl+shift+KeyE\n",
        "[Quendrava] Started! Hold Fn or Ctrl+Shift+Space to dictate.\n",
    };
    auto text = err.text();
    std::size_t at = 0;
    for (const auto& line : lines) {
        auto found = text.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "in\n" << text;
        at = found + line.size();
    }
    EXPECT_EQ(app->calls().front(), "create_tray");
    EXPECT_EQ(fake_call_names().front(), "activity.begin FF00FFFFFF Global shortcut listening and voice recording");
    EXPECT_EQ(SETTINGS.copy()->language, "fr");
    EXPECT_EQ(DICTATE_SHORTCUT.copy(), "fn");
    EXPECT_EQ(COMMAND_SHORTCUT.copy(), "ctrl+shift+KeyE");
    ASSERT_TRUE(KEY_EVENT_HANDLE && FN_PRESS_HANDLE && FN_RELEASE_HANDLE && MODHOLD_PRESS_HANDLE &&
                MODHOLD_RELEASE_HANDLE);
    EXPECT_EQ(KEY_EVENT_HANDLE->app, app);

    // A second start finds launch at login on and changes nothing.
    StderrCapture again;
    ASSERT_TRUE(setup_app(handle).has_value());
    EXPECT_NE(again.text().find("[Startup] Autostart already enabled\n"), std::string::npos);
}

TEST_F(Setup, MissingSettingsGiveTheDefaultsWithoutWritingTheFile) {
    StderrCapture err;
    ASSERT_TRUE(setup_app(handle).has_value());
    auto path = (home.data_folder() / "settings.json").string();
    EXPECT_NE(err.text().find("[Settings] Loaded from " + path +
                              ": hotkey=ctrl_shift_space, mode=push_to_talk, stt=groq, llm=groq, lang=auto\n"),
              std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(DICTATE_SHORTCUT.copy(), "ctrl+shift+Space");
}

TEST_F(Setup, ARefusedShortcutFallsBackAloneAndTheOtherKeepsTheUsersChoice) {
    const char* stored = R"({"dictate_shortcut": "hold:ctrl+alt", "command_shortcut": "ctrl+alt+KeyQ"})";
    write_test_file(home.data_folder() / "settings.json", stored);
    fake_global_shortcuts_refuse({{.alt = true, .control = true}, "KeyQ"}, "held by another program");
    StderrCapture err;
    ASSERT_TRUE(setup_app(handle).has_value());
    auto text = err.text();
    EXPECT_NE(text.find("[Shortcut] Failed to register: Register command failed: held by another program — "
                        "falling back to defaults\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("Failed to register: Register dictate"), std::string::npos) << text;
    EXPECT_EQ(MODHOLD_FLAGS.load(), 0xC0000u);
    EXPECT_FALSE(MODHOLD_ACTIVE.load());
    EXPECT_EQ(DICTATE_SHORTCUT.copy(), "hold:ctrl+alt");
    EXPECT_EQ(COMMAND_SHORTCUT.copy(), "ctrl+shift+KeyE");
    EXPECT_EQ(read_test_file(home.data_folder() / "settings.json"), stored);
}

TEST_F(Setup, AHoldOfNoKnownModifierChangesNothing) {
    write_test_file(home.data_folder() / "settings.json", R"({"dictate_shortcut": "hold:banana"})");
    StderrCapture err;
    ASSERT_TRUE(setup_app(handle).has_value());
    auto text = err.text();
    EXPECT_EQ(text.find("[Shortcut] Modifier-hold configured: banana"), std::string::npos) << text;
    EXPECT_EQ(MODHOLD_FLAGS.load(), 0u);
}

TEST_F(Setup, ATrayFailureStopsStartUp) {
    app->fail_operation("create_tray", "no status area");
    StderrCapture err;
    auto ready = setup_app(handle);
    ASSERT_FALSE(ready.has_value());
    EXPECT_EQ(ready.error(), "no status area");
    EXPECT_EQ(err.text(), "");
    EXPECT_FALSE(SETTINGS.copy().has_value());
}

TEST(StartupThreads, TheThreadGetsItsStackAndNameAndIsJoined) {
    for (std::size_t stack : {std::size_t{8} << 20, std::size_t{4} << 20}) {
        std::size_t seen_stack = 0;
        char seen_name[16] = {};
        auto started = run_thread_with_stack(
            "key-listener", stack,
            [&] {
                pthread_attr_t attributes;
                pthread_getattr_np(pthread_self(), &attributes);
                pthread_attr_getstacksize(&attributes, &seen_stack);
                pthread_attr_destroy(&attributes);
                pthread_getname_np(pthread_self(), seen_name, sizeof seen_name);
            },
            ThreadEnd::join);
        ASSERT_TRUE(started.has_value()) << started.error();
        EXPECT_GE(seen_stack, stack);  // read after the join: the body has run
        EXPECT_STREQ(seen_name, "key-listener");
    }
    auto refused = run_thread_with_stack("tiny", 1, [] {}, ThreadEnd::join);
    EXPECT_FALSE(refused.has_value());
}
}  // namespace
