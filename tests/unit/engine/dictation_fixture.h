#pragma once
// A dictation in a test: the fake platform layers, a recording desktop with an
// indicator window, and the cloud stand-in on loopback with scripted replies.
#include <gtest/gtest.h>

#include <cstdlib>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "core/app_handle.h"
#include "core/state.h"
#include "core/fake/recording_desktop_app.h"
#include "integration/cloud/standin_process.h"
#include "platform/fake/audio_input_fake.h"
#include "platform/fake/fake_calls.h"
#include "platform/fake/keystrokes_fake.h"
#include "platform/fake/pasteboard_fake.h"
#include "platform/fake/permissions_fake.h"
#include "platform/fake/system_events_fake.h"

class DictationTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto started = CloudStandinProcess::start({});
        ASSERT_TRUE(started) << started.error();
        standin = std::move(*started);
        // Each test case runs in its own process, so the client's one-time
        // read of the base URL sees this value.
        ::setenv("QUENDRAVA_API_BASE_URL", standin->base_url().c_str(), 1);
        fake_audio_input::reset();
        reset_fake_calls();
        fake_pasteboard_reset();
        fake_keystrokes_reset();
        fake_permissions_reset();
        fake_system_events_reset();
        fake_system_events_front({.identifier = std::string("org.example.Editor"),
                                   .name = std::string("editor"), .title = std::string("notes")});
        RECORDING.store(false);
        PROCESSING.store(false);
        COMMAND_MODE.store(false);
        DICTATION_MODE.store(0);
        INJECT_FAIL_COUNT.store(0);
        desktop = std::make_shared<RecordingDesktopApp>();
        desktop->add_window("indicator");
        desktop->set_monitors(std::vector<Monitor>{Monitor{.x = 0, .y = 0, .width = 1920, .height = 1080, .scale_factor = 1.0}});
        app = AppHandle{desktop};
    }

    // One second of a quiet tone, as the fake microphone delivers it.
    static void speak_one_second() {
        std::vector<std::int16_t> block(16000);
        for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::int16_t>((i % 40) * 200 - 4000);
        ASSERT_TRUE(fake_audio_input::push_i16(block));
    }

    void script(const std::string& path, int status, const Json& body) {
        standin->script(Json{{"path", path}, {"status", status}, {"json", body}});
    }

    std::vector<std::string> event_names() const {
        std::vector<std::string> names;
        for (auto& e : desktop->events()) names.push_back(e.name);
        return names;
    }

    bool indicator_visible() const { return desktop->window("indicator").value().visible; }

    // How long after `since` the pill went away; nothing if it stayed 5 s.
    std::optional<std::chrono::milliseconds> indicator_hidden_after(std::chrono::steady_clock::time_point since) const {
        auto deadline = since + std::chrono::seconds(5);
        while (indicator_visible()) {
            if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since);
    }

    std::unique_ptr<CloudStandinProcess> standin;
    std::shared_ptr<RecordingDesktopApp> desktop;
    AppHandle app;
};
