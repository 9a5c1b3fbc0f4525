#pragma once
// A dictation in a test, driven only through its owner's inputs and the
// pages' commands, on the fake platform layers: a desktop with an editor and
// a browser window, an indicator window that notes when each event went out
// and when the pill was hidden, a microphone the test speaks into, and a
// virtual clock (a pause costs nothing, a timed hide fires when the test
// moves time on). The speech layer is the test's to choose.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/app_handle.h"
#include "core/clock.h"
#include "core/fake/recording_desktop_app.h"
#include "core/locked.h"
#include "core/runtime.h"
#include "engine/dictation.h"
#include "engine/injection.h"
#include "platform/fake/audio_input_fake.h"
#include "platform/fake/fake_calls.h"
#include "platform/fake/keystrokes_fake.h"
#include "platform/fake/pasteboard_fake.h"
#include "platform/fake/permissions_fake.h"
#include "platform/fake/system_events_fake.h"
#include "support/process_state_reset.h"
#include "support/virtual_clock.h"

// Notes the time of every event and of every hide of the pill, and can be
// made to throw when a window is shown, as a broken shell could.
class TimedDesktopApp : public RecordingDesktopApp {
public:
    void emit_to_pages(std::string_view event, const Json& payload) override {
        {
            std::lock_guard guard(mutex_);
            sent_.push_back({std::string(event), clock_now()});
        }
        RecordingDesktopApp::emit_to_pages(event, payload);
    }

    std::expected<void, std::string> hide_window(std::string_view label) override {
        if (label == "indicator") {
            std::lock_guard guard(mutex_);
            hides_.push_back(clock_now());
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
        case Trigger::command: return "command";
        case Trigger::page: return "page";
    }
    return "?";
}

inline constexpr Trigger HOTKEYS[] = {Trigger::push_to_talk, Trigger::toggle, Trigger::fn_key, Trigger::modifier_hold};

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

// The lines of `log` but for the pill's own.
inline std::vector<std::string> own_lines(const std::string& log) {
    std::istringstream in(log);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        if (!line.starts_with("[Indicator] ")) lines.push_back(line);
    return lines;
}

inline long long ms_between(SteadyTime from, SteadyTime to) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

// A window of another program on the fake desktop.
struct TestWindow {
    std::uint64_t id;
    std::string identifier;
};

inline const TestWindow EDITOR{8, "org.example.Editor"};
inline const TestWindow BROWSER{9, "org.example.Browser"};
inline const TestWindow OWN_MAIN_WINDOW{3, "io.quendrava.app"};

class DictationDesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake_audio_input::reset();
        reset_fake_calls();
        fake_pasteboard_reset();
        fake_keystrokes_reset();
        fake_permissions_reset();
        fake_system_events_reset();
        reset_process_state();
        reset_dictation_for_tests();
        fake_system_events_windows({{EDITOR.id, EDITOR.identifier}, {BROWSER.id, BROWSER.identifier}});
        focus(EDITOR);
        // The focused window answers a copy with its selection; the fake
        // keystrokes have it take a paste.
        fake_keystrokes_on_chord([this](Chord chord) {
            if (chord != Chord::copy) return;
            auto selected = selections.with([](auto& by_window) -> std::optional<std::string> {
                auto found = by_window.find(fake_system_events_focused_window());
                if (found == by_window.end()) return std::nullopt;
                return found->second;
            });
            if (selected) fake_pasteboard_hold(*selected);
        });
        use_new_desktop();
    }

    void TearDown() override { fake_keystrokes_on_chord(nullptr); }

    // A fresh desktop, for a case of a table that counts events.
    void use_new_desktop() {
        desktop = std::make_shared<TimedDesktopApp>();
        desktop->add_window("indicator");
        desktop->set_monitors(std::vector<Monitor>{Monitor{.x = 0, .y = 0, .width = 1920, .height = 1080, .scale_factor = 1.0}});
        app = AppHandle{desktop};
    }

    // The user brings `window` to the front.
    static void focus(const TestWindow& window) {
        fake_system_events_front(
            {.window = window.id, .identifier = window.identifier, .name = window.identifier, .title = "notes"});
    }

    // The user closes the editor; the browser comes to the front.
    static void close_editor() {
        fake_system_events_windows({{BROWSER.id, BROWSER.identifier}});
        focus(BROWSER);
    }

    // Whether the focused application takes a paste (asks for the text).
    static void takes_pastes(bool takes) {
        fake_keystrokes_paste_taking(takes ? FakePasteTaking{} : FakePasteTaking{.takes = {}});
    }

    // One second of a quiet tone, as the fake microphone delivers it.
    static bool speak_one_second() {
        std::vector<std::int16_t> block(16000);
        for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::int16_t>((i % 40) * 200 - 4000);
        return fake_audio_input::push_i16(block);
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

    // For what the owner does on its own after an input, on other threads:
    // polled, at most 10 s of real time (the clock in use stands still).
    template <typename Condition>
    static bool eventually(Condition condition) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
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

    // The trigger's usual stop: let go after a long enough hold, or a
    // toggle's second press.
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

    // Calls whose names begin with `prefix`.
    static std::vector<std::string> calls_starting(const std::string& prefix) {
        std::vector<std::string> found;
        for (auto& call : fake_call_names())
            if (call.starts_with(prefix)) found.push_back(call);
        return found;
    }

    static std::vector<std::string> notifications() { return calls_starting("notification"); }

    VirtualClock clock;
    std::shared_ptr<TimedDesktopApp> desktop;
    AppHandle app;
    // What each window has selected (none: nothing); read by the copy on the blocking pool.
    void select_in(const TestWindow& window, std::optional<std::string> text) {
        selections.with([&](auto& by_window) {
            if (text) by_window[window.id] = *text;
            else by_window.erase(window.id);
        });
    }

private:
    Locked<std::map<std::uint64_t, std::string>> selections;
};

// The log written while `body` runs, by every thread.
template <typename Body>
std::string logged(Body body) {
    testing::internal::CaptureStderr();
    body();
    return testing::internal::GetCapturedStderr();
}
