#include "engine/key_listener.h"

#include <gmock/gmock.h>

#include <thread>

#include "core/events.h"
#include "keys_fixture.h"

using testing::Contains;
using testing::ElementsAreArray;
using testing::IsEmpty;
using testing::Not;

namespace {
constexpr std::uint64_t FN = event_flag::SECONDARY_FN;
constexpr std::uint64_t SHIFT = event_flag::SHIFT;
constexpr std::uint64_t CTRL = event_flag::CONTROL;
constexpr std::uint64_t ALT = event_flag::ALTERNATE;
constexpr std::uint64_t CMD = event_flag::COMMAND;
constexpr std::uint64_t CAPS = event_flag::ALPHA_SHIFT;
constexpr std::int64_t FN_KEY = 63, SHIFT_KEY = 56, CTRL_KEY = 59, ALT_KEY = 58, CMD_KEY = 55;

// One step of a script: a flags-changed event at a time in ms from the
// start, or (key < 0) the recording flag set as the start task would.
struct Step {
    std::uint64_t flags;
    std::int64_t key;
    int at_ms;
};
constexpr Step recording_starts(int at_ms) { return {1, -1, at_ms}; }

using Emitted = RecordingDesktopApp::Event;

struct Scenario {
    const char* name;
    std::uint64_t hold_mask;
    std::vector<Step> steps;
    std::vector<std::string> tasks;
    std::vector<Emitted> events;
    std::vector<std::string> lines;
};

class KeyListener : public KeysTest {
protected:
    void SetUp() override {
        KeysTest::SetUp();
        EventTap* tap = create_event_tap(event_tap_callback);
        ASSERT_NE(tap, nullptr);
        EVENT_TAP = tap;
        set_event_tap_enabled(tap, true);
        log_lines();
    }

    // Each step comes after the tasks started so far have run, as when a
    // person presses keys: a start still queued is a case of its own.
    void play(const std::vector<Step>& steps) {
        for (const auto& step : steps) {
            settle_started_tasks();
            if (step.key < 0) {
                RECORDING = step.flags != 0;
                continue;
            }
            ASSERT_TRUE(fake_event_tap_deliver(step.flags, step.key, start + std::chrono::milliseconds(step.at_ms)));
        }
    }

    void reset_listener_state() {
        reset_fake_calls();
        forget_started_tasks();
        EventTap* tap = EVENT_TAP.load();
        reset_process_state();
        EVENT_TAP = tap;  // the listener's tap outlives each scenario
        RECORDING = false;
        PROCESSING = false;
        DICTATION_MODE = 0;
        app = std::make_shared<RecordingDesktopApp>();
        handle = AppHandle{app};
        FN_PRESS_HANDLE = FN_RELEASE_HANDLE = MODHOLD_PRESS_HANDLE = MODHOLD_RELEASE_HANDLE = KEY_EVENT_HANDLE = handle;
    }

    // Each scenario from a fresh listener: the tasks started, events sent and lines printed.
    template <std::size_t N>
    void run_scenarios(const Scenario (&scenarios)[N]) {
        for (const auto& s : scenarios) {
            SCOPED_TRACE(s.name);
            reset_listener_state();
            MODHOLD_FLAGS = s.hold_mask;
            play(s.steps);
            EXPECT_THAT(started_tasks(s.tasks.size()), ElementsAreArray(s.tasks));
            EXPECT_THAT(app->events(), ElementsAreArray(s.events));
            EXPECT_THAT(log_lines(), ElementsAreArray(s.lines));
        }
    }

    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
};

const Emitted FN_RELEASED{"fn-key-released", nullptr};
Emitted fn_pressed(int mode) { return {"fn-key-pressed", mode}; }

TEST_F(KeyListener, FnKeyScenarios) {
    const Scenario scenarios[] = {
        {"press and release",
         0,
         {{FN, FN_KEY, 0}, recording_starts(10), {0, FN_KEY, 150}},
         {"fn_start_task", "fn_stop_task"},
         {fn_pressed(0), FN_RELEASED},
         {"[Fn Key] PRESSED — mode: NORMAL", "[Fn PTT] Pressed — start recording (mode: normal)",
          "[Fn Key] RELEASED (held 150ms)", "[Fn PTT] Released — stop + transcribe + inject"}},
        {"control chooses rewrite",
         0,
         {{FN | CTRL, FN_KEY, 0}},
         {"fn_start_task"},
         {fn_pressed(1)},
         {"[Fn Key] PRESSED — mode: REWRITE (Fn+Ctrl)", "[Fn PTT] Pressed — start recording (mode: REWRITE (Fn+Ctrl))"}},
        {"alt chooses translate, caps lock plays no part",
         0,
         {{FN | ALT | CAPS, FN_KEY, 0}},
         {"fn_start_task"},
         {fn_pressed(2)},
         {"[Fn Key] PRESSED — mode: TRANSLATE (Fn+Alt)",
          "[Fn PTT] Pressed — start recording (mode: TRANSLATE (Fn+Alt))"}},
        {"control and alt choose both",
         0,
         {{FN | CTRL | ALT, FN_KEY, 0}},
         {"fn_start_task"},
         {fn_pressed(3)},
         {"[Fn Key] PRESSED — mode: TRANSLATE+REWRITE (Fn+Ctrl+Alt)",
          "[Fn PTT] Pressed — start recording (mode: TRANSLATE+REWRITE (Fn+Ctrl+Alt))"}},
        {"control after fn changes nothing",
         0,
         {{FN, FN_KEY, 0}, {FN | CTRL, CTRL_KEY, 50}},
         {"fn_start_task"},
         {fn_pressed(0)},
         {"[Fn Key] PRESSED — mode: NORMAL", "[Fn PTT] Pressed — start recording (mode: normal)"}},
        // The hold names exactly the flags of this event, yet Shift and
        // Command end the Fn event before the hold is looked at.
        {"shift with fn: nothing at all", FN | SHIFT, {{FN | SHIFT, FN_KEY, 0}}, {}, {}, {}},
        {"command with fn: nothing at all", FN | CMD, {{FN | CMD, FN_KEY, 0}}, {}, {}, {}},
        {"release under shift is reported by the next plain fn event",
         0,
         {{FN, FN_KEY, 0}, recording_starts(10), {FN | SHIFT, SHIFT_KEY, 100}, {SHIFT, FN_KEY, 200},
          {0, SHIFT_KEY, 300}, {0, FN_KEY, 400}},
         {"fn_start_task", "fn_stop_task"},
         {fn_pressed(0), FN_RELEASED},
         {"[Fn Key] PRESSED — mode: NORMAL", "[Fn PTT] Pressed — start recording (mode: normal)",
          "[Fn Key] RELEASED (held 400ms)", "[Fn PTT] Released — stop + transcribe + inject"}},
        {"a tap under 100 ms is not a release; the next long one is",
         0,
         {{FN, FN_KEY, 0}, recording_starts(10), {0, FN_KEY, 99}, {FN | CTRL, FN_KEY, 500}, {0, FN_KEY, 600}},
         {"fn_start_task", "fn_stop_task"},
         {fn_pressed(0), fn_pressed(1), FN_RELEASED},
         {"[Fn Key] PRESSED — mode: NORMAL", "[Fn PTT] Pressed — start recording (mode: normal)",
          "[Fn Key] PRESSED — mode: REWRITE (Fn+Ctrl)", "[Fn Key] RELEASED (held 100ms)",
          "[Fn PTT] Released — stop + transcribe + inject"}},
        {"a press 299 ms after a release is ignored, one at 300 ms is taken",
         0,
         {{FN, FN_KEY, 0}, {0, FN_KEY, 200}, {FN, FN_KEY, 499}, {FN, FN_KEY, 500}},
         {"fn_start_task", "fn_start_task"},
         {fn_pressed(0), FN_RELEASED, fn_pressed(0)},
         {"[Fn Key] PRESSED — mode: NORMAL", "[Fn PTT] Pressed — start recording (mode: normal)",
          "[Fn Key] RELEASED (held 200ms)", "[Fn Key] PRESSED — mode: NORMAL",
          "[Fn PTT] Pressed — start recording (mode: normal)"}},
        {"release without a recording starts no stop",
         0,
         {{FN, FN_KEY, 0}, {0, FN_KEY, 150}},
         {"fn_start_task"},
         {fn_pressed(0), FN_RELEASED},
         {"[Fn Key] PRESSED — mode: NORMAL", "[Fn PTT] Pressed — start recording (mode: normal)",
          "[Fn Key] RELEASED (held 150ms)"}},
        {"other modifier keys are not the fn key", 0, {{FN | CTRL, CTRL_KEY, 0}, {CTRL, CMD_KEY, 150}}, {}, {}, {}},
    };
    run_scenarios(scenarios);
}

TEST_F(KeyListener, FnPressRecordsTheModeAndAStartedRecordingKeepsIt) {
    RECORDING = false;
    play({{FN | CTRL | ALT, FN_KEY, 0}});
    EXPECT_TRUE(FN_PRESSED.load());
    EXPECT_EQ(FN_MODE.load(), 3);
    EXPECT_EQ(DICTATION_MODE.load(), 3);
    EXPECT_THAT(started_tasks(1), ElementsAreArray({"fn_start_task"}));

    // A press during a recording updates the Fn mode, not the dictation's.
    reset_listener_state();
    DICTATION_MODE = 2;
    RECORDING = true;
    play({{FN | CTRL, FN_KEY, 0}});
    EXPECT_EQ(FN_MODE.load(), 1);
    EXPECT_EQ(DICTATION_MODE.load(), 2);
    EXPECT_THAT(started_tasks(0), IsEmpty());
    EXPECT_THAT(app->events(), ElementsAreArray({fn_pressed(1)}));

    // Processing blocks a start just as a recording does.
    reset_listener_state();
    PROCESSING = true;
    play({{FN, FN_KEY, 0}});
    EXPECT_THAT(started_tasks(0), IsEmpty());
}

TEST_F(KeyListener, ModifierHoldScenarios) {
    const std::uint64_t CTRL_ALT = CTRL | ALT;
    const Scenario scenarios[] = {
        {"holding both starts at the event that completes the pair; adding shift ends it",
         CTRL_ALT,
         {{CTRL, CTRL_KEY, 0}, {CTRL | ALT, ALT_KEY, 20}, recording_starts(30), {CTRL | ALT | SHIFT, SHIFT_KEY, 170}},
         {"modhold_start_task", "modhold_stop_task"},
         {},
         {"[ModHold] PRESSED (flags=0xC0000)", "[ModHold] Pressed — start recording", "[ModHold] RELEASED (held 150ms)",
          "[ModHold] Released — stop + transcribe + inject"}},
        {"letting one go ends it",
         CTRL_ALT,
         {{CTRL | ALT, ALT_KEY, 0}, recording_starts(10), {ALT, CTRL_KEY, 250}},
         {"modhold_start_task", "modhold_stop_task"},
         {},
         {"[ModHold] PRESSED (flags=0xC0000)", "[ModHold] Pressed — start recording", "[ModHold] RELEASED (held 250ms)",
          "[ModHold] Released — stop + transcribe + inject"}},
        {"caps lock is outside the mask",
         CTRL_ALT,
         {{CTRL | ALT | CAPS, ALT_KEY, 0}},
         {"modhold_start_task"},
         {},
         {"[ModHold] PRESSED (flags=0xC0000)", "[ModHold] Pressed — start recording"}},
        {"a hold shorter than 100 ms is not reported, and the debounce follows its end",
         CTRL_ALT,
         {{CTRL | ALT, ALT_KEY, 0}, recording_starts(10), {CTRL, ALT_KEY, 99}, {CTRL | ALT, ALT_KEY, 398},
          {CTRL, ALT_KEY, 420}, {CTRL | ALT, ALT_KEY, 720}, {CTRL, ALT_KEY, 900}},
         {"modhold_start_task", "modhold_stop_task"},
         {},
         {"[ModHold] PRESSED (flags=0xC0000)", "[ModHold] Pressed — start recording", "[ModHold] PRESSED (flags=0xC0000)",
          "[ModHold] RELEASED (held 180ms)", "[ModHold] Released — stop + transcribe + inject"}},
        {"pressed while recording: the line, no start",
         CTRL_ALT,
         {recording_starts(0), {CTRL | ALT, ALT_KEY, 0}},
         {},
         {},
         {"[ModHold] PRESSED (flags=0xC0000)"}},
        {"a repeat of the held set is nothing new", CTRL_ALT,
         {{CTRL | ALT, ALT_KEY, 0}, {CTRL | ALT, CTRL_KEY, 50}}, {"modhold_start_task"}, {},
         {"[ModHold] PRESSED (flags=0xC0000)", "[ModHold] Pressed — start recording"}},
        {"fn as part of a hold: the Fn start is queued first, so the hold starts nothing more", FN | CTRL,
         {{CTRL, CTRL_KEY, 0}, {FN | CTRL, FN_KEY, 10}},
         {"fn_start_task"}, {fn_pressed(1)},
         {"[Fn Key] PRESSED — mode: REWRITE (Fn+Ctrl)", "[Fn PTT] Pressed — start recording (mode: REWRITE (Fn+Ctrl))",
          "[ModHold] PRESSED (flags=0x840000)"}},
        {"no hold configured", 0, {{CTRL | ALT, ALT_KEY, 0}}, {}, {}, {}},
    };
    run_scenarios(scenarios);
}

TEST_F(KeyListener, AbsentHandlesSilenceTheirHandlerOrTheEvents) {
    KEY_EVENT_HANDLE.reset();
    play({{FN, FN_KEY, 0}});
    EXPECT_THAT(started_tasks(1), ElementsAreArray({"fn_start_task"}));
    EXPECT_THAT(app->events(), IsEmpty());

    reset_listener_state();
    FN_PRESS_HANDLE.reset();
    play({{FN, FN_KEY, 0}});
    EXPECT_THAT(started_tasks(0), IsEmpty());
    EXPECT_THAT(app->events(), ElementsAreArray({fn_pressed(0)}));
}

TEST_F(KeyListener, TapTurnedOffIsTurnedBackOn) {
    ASSERT_TRUE(fake_event_tap_disable(TapEventType::disabled_by_timeout));
    EXPECT_TRUE(fake_event_tap_enabled());
    EXPECT_THAT(log_lines(), ElementsAreArray({"[KeyListener] Re-enabled event tap"}));

    ASSERT_TRUE(fake_event_tap_disable(TapEventType::disabled_by_user_input));
    EXPECT_TRUE(fake_event_tap_enabled());

    set_event_tap_enabled(EVENT_TAP.load(), false);
    reenable_event_tap();
    EXPECT_TRUE(fake_event_tap_enabled());
    EXPECT_THAT(log_lines(), ElementsAreArray({"[KeyListener] Re-enabled event tap",
                                               "[KeyListener] Explicitly re-enabled event tap"}));

    set_event_tap_enabled(EVENT_TAP.load(), false);
    event_tap_keepalive();
    EXPECT_TRUE(fake_event_tap_enabled());
    EXPECT_THAT(log_lines(), IsEmpty());

    EVENT_TAP = nullptr;
    reenable_event_tap();
    event_tap_keepalive();
    EXPECT_THAT(log_lines(), IsEmpty());
}

class KeyListenerThread : public KeysTest {};

TEST_F(KeyListenerThread, WaitsThenSetsUpTheTapTheTimerAndTheLoop) {
    auto before = std::chrono::steady_clock::now();
    key_listener_thread();
    auto set_up = std::chrono::steady_clock::now();

    EXPECT_GE(set_up - before, KEY_LISTENER_START_DELAY);
    EXPECT_THAT(fake_call_names(), ElementsAreArray({"event_tap.create", "event_tap.add_to_loop", "event_tap.enable true",
                                                     "loop.timer 5000ms/5000ms", "loop.run"}));
    EXPECT_NE(EVENT_TAP.load(), nullptr);
    EXPECT_THAT(log_lines(),
                ElementsAreArray({"[KeyListener] Listening for Fn key + modifier-hold shortcuts (with keep-alive)"}));

    // The tap feeds the callback, and the timer keeps the tap on.
    set_event_tap_enabled(EVENT_TAP.load(), false);
    fake_event_tap_fire_timers();
    ASSERT_TRUE(fake_event_tap_deliver(FN, FN_KEY, std::chrono::steady_clock::now()));
    EXPECT_THAT(started_tasks(1), ElementsAreArray({"fn_start_task"}));
}

TEST_F(KeyListenerThread, SetUpFailures) {
    struct Case {
        const char* name;
        FakeEventTapFaults faults;
        std::vector<std::string> calls;
        bool tap_stored;
        std::vector<std::string> lines;
    };
    const std::string LISTENING = "[KeyListener] Listening for Fn key + modifier-hold shortcuts (with keep-alive)";
    const Case cases[] = {
        {"no permission",
         {.create_fails = true},
         {"event_tap.create failed", "permissions.request_input_monitoring"},
         false,
         {"[KeyListener] CGEventTap FAILED — grant Input Monitoring permission:",
          "System Settings → Privacy & Security → Input Monitoring", "Then restart Quendrava."}},
        {"no loop source",
         {.add_to_loop_fails = true},
         {"event_tap.create", "event_tap.add_to_loop failed"},
         true,
         {"[KeyListener] Failed to create CFRunLoopSource"}},
        {"no timer",
         {.timer_fails = true},
         {"event_tap.create", "event_tap.add_to_loop", "event_tap.enable true", "loop.timer 5000ms/5000ms failed",
          "loop.run"},
         true,
         {LISTENING}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset_fake_calls();
        forget_started_tasks();
        fake_event_tap_reset(c.faults);
        EVENT_TAP = nullptr;
        key_listener_thread();
        EXPECT_THAT(fake_call_names(), ElementsAreArray(c.calls));
        EXPECT_EQ(EVENT_TAP.load() != nullptr, c.tap_stored);
        EXPECT_THAT(log_lines(), ElementsAreArray(c.lines));
    }
}
}  // namespace
