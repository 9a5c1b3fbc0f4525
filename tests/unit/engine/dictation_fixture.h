#pragma once
// A dictation in a test, driven only through its owner's inputs and the
// pages' commands: the fake platform layers, a desktop with an indicator
// window that notes when each event went out and when the pill was hidden,
// and the cloud stand-in on loopback with scripted replies.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/app_handle.h"
#include "core/fake/recording_desktop_app.h"
#include "core/runtime.h"
#include "engine/dictation.h"
#include "engine/injection.h"
#include "integration/cloud/standin_process.h"
#include "support/process_state_reset.h"
#include "platform/fake/audio_input_fake.h"
#include "platform/fake/fake_calls.h"
#include "platform/fake/keystrokes_fake.h"
#include "platform/fake/pasteboard_fake.h"
#include "platform/fake/permissions_fake.h"
#include "platform/fake/system_events_fake.h"

using SteadyTime = std::chrono::steady_clock::time_point;

// Notes the time of every event and of every hide of the first pill, and
// can be made to throw when a window is shown, as a broken shell could.
class TimedDesktopApp : public RecordingDesktopApp {
public:
    void emit_to_pages(std::string_view event, const Json& payload) override {
        {
            std::lock_guard guard(mutex_);
            sent_.push_back({std::string(event), std::chrono::steady_clock::now()});
        }
        RecordingDesktopApp::emit_to_pages(event, payload);
    }

    std::expected<void, std::string> hide_window(std::string_view label) override {
        if (label == "indicator") {
            std::lock_guard guard(mutex_);
            hides_.push_back(std::chrono::steady_clock::now());
        }
        return RecordingDesktopApp::hide_window(label);
    }

    std::expected<void, std::string> show_window(std::string_view label) override {
        if (throw_on_show_) throw std::runtime_error("show_window threw");
        return RecordingDesktopApp::show_window(label);
    }

    void throw_on_show(bool on) { throw_on_show_ = on; }

    std::vector<SteadyTime> sent_at(std::string_view name) const {
        std::lock_guard guard(mutex_);
        std::vector<SteadyTime> times;
        for (const auto& [event, at] : sent_)
            if (event == name) times.push_back(at);
        return times;
    }

    std::vector<SteadyTime> pill_hides() const {
        std::lock_guard guard(mutex_);
        return hides_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::pair<std::string, SteadyTime>> sent_;
    std::vector<SteadyTime> hides_;
    std::atomic<bool> throw_on_show_{false};
};

inline const char* trigger_name(Trigger trigger) {
    switch (trigger) {
        case Trigger::push_to_talk: return "push-to-talk";
        case Trigger::toggle: return "toggle";
        case Trigger::fn_key: return "fn key";
        case Trigger::modifier_hold: return "modifier hold";
        case Trigger::page: return "page";
    }
    return "?";
}

inline bool contains(const std::string& log, const std::string& text) { return log.find(text) != std::string::npos; }

// Each of `lines` begins a line of `log`, in this order (other lines may come
// between); the first one missing, or empty when all are there.
inline std::string missing_in_order(const std::string& log, const std::vector<std::string>& lines) {
    std::istringstream in(log);
    std::size_t next = 0;
    for (std::string line; next < lines.size() && std::getline(in, line);) {
        if (line.starts_with(lines[next])) ++next;
    }
    if (next == lines.size()) return "";
    return "missing or out of order: " + lines[next] + "\n" + log;
}

// The lines of `log` but for the "[Context]" lines of the thread that saves
// the front application, which come whenever it is done.
inline std::vector<std::string> own_lines(const std::string& log) {
    std::istringstream in(log);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        if (!line.starts_with("[Context] ")) lines.push_back(line);
    return lines;
}

// The front application asks for the pasted text a while after it has read
// the paste chord, as a busy one does, and reads the selection it pastes.
class TakesThePasteLate {
public:
    TakesThePasteLate(Selection asks_for, std::chrono::milliseconds after) {
        fake_keystrokes_paste_taking({.takes = {}});  // this one asks instead
        fake_keystrokes_on_chord([this, asks_for, after](Chord chord) {
            if (chord == Chord::copy) return;
            taker_ = std::async(std::launch::async, [asks_for, after] {
                std::this_thread::sleep_for(after);
                fake_pasteboard_hand_out(asks_for);
            });
        });
    }
    ~TakesThePasteLate() {
        fake_keystrokes_on_chord(nullptr);
        fake_keystrokes_paste_taking({});
    }

private:
    std::future<void> taker_;
};

inline long long ms_between(SteadyTime from, SteadyTime to) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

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
        reset_process_state();
        reset_dictation_for_tests();
        use_new_desktop();
    }

    // A fresh desktop, for a case of a table that counts events.
    void use_new_desktop() {
        desktop = std::make_shared<TimedDesktopApp>();
        desktop->add_window("indicator");
        desktop->set_monitors(std::vector<Monitor>{Monitor{.x = 0, .y = 0, .width = 1920, .height = 1080, .scale_factor = 1.0}});
        app = AppHandle{desktop};
    }

    // One second of a quiet tone, as the fake microphone delivers it.
    static bool speak_one_second() {
        std::vector<std::int16_t> block(16000);
        for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::int16_t>((i % 40) * 200 - 4000);
        return fake_audio_input::push_i16(block);
    }

    void script(const std::string& path, int status, const Json& body, int delay_ms = 0) {
        Json reply{{"path", path}, {"status", status}, {"json", body}};
        if (delay_ms > 0) reply["delay_ms"] = delay_ms;
        standin->script(reply);
    }

    // The next transcription's reply.
    void reply_text(const std::string& text, std::vector<std::string> commands = {}, int delay_ms = 0) {
        script("/transcribe", 200, Json{{"text", text}, {"commands", commands}}, delay_ms);
    }

    std::vector<std::string> event_names() const {
        std::vector<std::string> names;
        for (auto& e : desktop->events()) names.push_back(e.name);
        return names;
    }

    bool indicator_visible() const { return desktop->window("indicator").value().visible; }

    // The inputs queued so far have begun: a marker queued behind them on
    // the session strand has run.
    static void settle() {
        wait_for_task([]() -> Task<void> { co_return; }());
    }

    // For what the owner does on its own after an input: polled, at most 10 s.
    template <typename Condition>
    static bool eventually(Condition condition) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    static bool in_state(DictationState state) {
        return eventually([state] { return dictation_state() == state; });
    }

    void press(Trigger trigger, std::uint8_t fn_mode = 0) {
        dictate_pressed(app, trigger, fn_mode);
        settle();
    }

    // Lets go of the trigger held long enough (a toggle is pressed again).
    void release(Trigger trigger) {
        if (trigger == Trigger::toggle) dictate_pressed(app, trigger);
        else dictate_released(app, trigger, Release::held, std::chrono::milliseconds(150));
        settle();
    }

    // A dictation by `trigger`, its microphone open.
    bool recording_by(Trigger trigger, std::uint8_t fn_mode = 0) {
        press(trigger, fn_mode);
        return in_state(DictationState::recording) && fake_audio_input::running_streams() == 1;
    }

    // Nothing of a dictation is left: idle, and no microphone open.
    static bool over() {
        return eventually([] { return dictation_state() == DictationState::idle && fake_audio_input::live_streams() == 0; });
    }

    // A whole dictation by `trigger` whose transcription replies `text`.
    bool dictate(Trigger trigger, const std::string& text, std::vector<std::string> commands = {}) {
        if (!recording_by(trigger) || !speak_one_second()) return false;
        reply_text(text, std::move(commands));
        release(trigger);
        return over();
    }

    // Calls whose names begin with `prefix`.
    static std::vector<std::string> calls_starting(const std::string& prefix) {
        std::vector<std::string> found;
        for (auto& call : fake_call_names())
            if (call.starts_with(prefix)) found.push_back(call);
        return found;
    }

    std::unique_ptr<CloudStandinProcess> standin;
    std::shared_ptr<TimedDesktopApp> desktop;
    AppHandle app;
};

// The log written while `body` runs, by every thread.
template <typename Body>
std::string logged(Body body) {
    testing::internal::CaptureStderr();
    body();
    return testing::internal::GetCapturedStderr();
}
