#pragma once
// The process-wide values back at rest, the fake platform layers reset, a
// private HOME for settings.json, and the log captured. The dictation's owner
// is the recording one: dictation_inputs() lists what the handlers handed it.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/fake/recording_desktop_app.h"
#include "engine/key_listener.h"
#include "engine/key_listener_state.h"
#include "engine/shortcut_state.h"
#include "platform/fake/event_tap_fake.h"
#include "platform/fake/fake_calls.h"
#include "platform/fake/global_shortcuts_fake.h"
#include "process_state_reset.h"
#include "recorded_dictation_inputs.h"
#include "shell/settings_state.h"
#include "shell/settings_store.h"
#include "temp_home.h"

class KeysTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset_fake_calls();
        fake_global_shortcuts_reset();
        fake_event_tap_reset();
        forget_dictation_inputs();
        suspend_key_triggers(false);
        reset_process_state();
        FN_PRESS_HANDLE = handle;
        FN_RELEASE_HANDLE = handle;
        MODHOLD_PRESS_HANDLE = handle;
        MODHOLD_RELEASE_HANDLE = handle;
        KEY_EVENT_HANDLE = handle;
        testing::internal::CaptureStderr();
        capturing_ = true;
    }

    void TearDown() override {
        if (capturing_) testing::internal::GetCapturedStderr();
        reset_process_state();
    }

    // The log lines written since the test began (or since the last call).
    std::vector<std::string> log_lines() {
        std::string text = testing::internal::GetCapturedStderr();
        capturing_ = false;
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        testing::internal::CaptureStderr();
        capturing_ = true;
        return lines;
    }

    static std::vector<std::string> shortcut_calls() {
        std::vector<std::string> calls;
        for (auto& call : fake_call_names()) {
            if (call.rfind("shortcuts.", 0) == 0) calls.push_back(call);
        }
        return calls;
    }

    static void use_recording_mode(const std::string& mode) {
        AppSettings settings = default_settings();
        settings.recording_mode = mode;
        SETTINGS.set(settings);
    }

    TempHome home;
    std::shared_ptr<RecordingDesktopApp> app = std::make_shared<RecordingDesktopApp>();
    AppHandle handle{app};

private:
    bool capturing_ = false;
};
