#include "engine/key_listener.h"

#include <gmock/gmock.h>


#include "core/events.h"
#include "engine/dictation.h"
#include "engine/global_shortcuts.h"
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

// One step of a script: a flags-changed event at a time in ms from the start.
struct Step {
    std::uint64_t flags;
    std::int64_t key;
    int at_ms;
};

using Emitted = RecordingDesktopApp::Event;

struct Scenario {
    const char* name;
    std::uint64_t hold_mask;
    std::vector<Step> steps;
    std::vector<std::string> inputs;  // handed to the dictation's owner, in order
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

    void play(const std::vector<Step>& steps) {
        for (const auto& step : steps) {
            ASSERT_TRUE(fake_event_tap_deliver(step.flags, step.key, start + std::chrono::milliseconds(step.at_ms)));
        }
    }

    void reset_listener_state() {
        reset_fake_calls();
        forget_dictation_inputs();
        EventTap* tap = EVENT_TAP.load();
        reset_process_state();
        EVENT_TAP = tap;  // the listener's tap outlives each scenario
        app = std::make_shared<RecordingDesktopApp>();
        handle = AppHandle{app};
        FN_PRESS_HANDLE = FN_RELEASE_HANDLE = MODHOLD_PRESS_HANDLE = MODHOLD_RELEASE_HANDLE = KEY_EVENT_HANDLE = handle;
    }

    // Each scenario from a fresh listener: the inputs handed over, events sent and lines printed.
    template <std::size_t N>
    void run_scenarios(const Scenario (&scenarios)[N]) {
        for (const auto& s : scenarios) {
            SCOPED_TRACE(s.name);
            reset_listener_state();
            MODHOLD_FLAGS = s.hold_mask;
            play(s.steps);
            EXPECT_THAT(dictation_inputs(), ElementsAreArray(s.inputs));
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
         {{FN, FN_KEY, 0}, {0, FN_KEY, 150}},
         {"press fn_key mode=0", "release fn_key"},
         {fn_pressed(0), FN_RELEASED},
         {"[Fn Key] PRESSED — mode: NORMAL", "[Fn Key] RELEASED (held 150ms)"}},
        {"control chooses rewrite",
         0,
         {{FN | CTRL, FN_KEY, 0}},
         {"press fn_key mode=1"},
         {fn_pressed(1)},
         {"[Fn Key] PRESSED — mode: REWRITE (Fn+Ctrl)"}},
        {"alt chooses translate, caps lock plays no part",
         0,
         {{FN | ALT | CAPS, FN_KEY, 0}},
         {"press fn_key mode=2"},
         {fn_pressed(2)},
         {"[Fn Key] PRESSED — mode: TRANSLATE (Fn+Alt)"}},
        {"control and alt choose both",
         0,
         {{FN | CTRL | ALT, FN_KEY, 0}},
         {"press fn_key mode=3"},
         {fn_pressed(3)},
         {"[Fn Key] PRESSED — mode: TRANSLATE+REWRITE (Fn+Ctrl+Alt)"}},
        {"control after fn changes nothing",
         0,
         {{FN, FN_KEY, 0}, {FN | CTRL, CTRL_KEY, 50}},
         {"press fn_key mode=0"},
         {fn_pressed(0)},
         {"[Fn Key] PRESSED — mode: NORMAL"}},
        // The hold names exactly the flags of this event, yet Shift and
        // Command end the Fn event before the hold is looked at.
        {"shift with fn: nothing at all", FN | SHIFT, {{FN | SHIFT, FN_KEY, 0}}, {}, {}, {}},
        {"command with fn: nothing at all", FN | CMD, {{FN | CMD, FN_KEY, 0}}, {}, {}, {}},
        // Shift and Command keep a press from starting, never a release from ending.
        {"released while shift is down",
         0,
         {{FN, FN_KEY, 0}, {FN | SHIFT, SHIFT_KEY, 100}, {SHIFT, FN_KEY, 200}, {0, SHIFT_KEY, 300}, {0, FN_KEY, 400}},
         {"press fn_key mode=0", "release fn_key"},
         {fn_pressed(0), FN_RELEASED},
         {"[Fn Key] PRESSED — mode: NORMAL", "[Fn Key] RELEASED (held 200ms)"}},
        {"released while command is down",
         0,
         {{FN, FN_KEY, 0}, {FN | CMD, CMD_KEY, 100}, {CMD, FN_KEY, 250}},
         {"press fn_key mode=0", "release fn_key"},
         {fn_pressed(0), FN_RELEASED},
         {"[Fn Key] PRESSED — mode: NORMAL", "[Fn Key] RELEASED (held 250ms)"}},
        {"released while the push-to-talk chord is down",
         0,
         {{FN, FN_KEY, 0}, {FN | CTRL, CTRL_KEY, 100}, {FN | CTRL | SHIFT, SHIFT_KEY, 120}, {CTRL | SHIFT, FN_KEY, 300},
          {SHIFT, CTRL_KEY, 400}, {0, SHIFT_KEY, 410}},
         {"press fn_key mode=0", "release fn_key"},
         {fn_pressed(0), FN_RELEASED},
         {"[Fn Key] PRESSED — mode: NORMAL", "[Fn Key] RELEASED (held 300ms)"}},
        {"a tap under 100 ms while shift is down is too short all the same",
         0,
         {{FN, FN_KEY, 0}, {FN | SHIFT, SHIFT_KEY, 30}, {SHIFT, FN_KEY, 60}},
         {"press fn_key mode=0", "release fn_key too_short"},
         {fn_pressed(0), FN_RELEASED},
         {"[Fn Key] PRESSED — mode: NORMAL"}},
        {"pressed with shift: neither that press nor its release, then a plain press counts",
         0,
         {{SHIFT, SHIFT_KEY, 0}, {FN | SHIFT, FN_KEY, 50}, {FN, SHIFT_KEY, 100}, {0, FN_KEY, 200}, {FN, FN_KEY, 600}},
         {"press fn_key mode=0"},
         {fn_pressed(0)},
         {"[Fn Key] PRESSED — mode: NORMAL"}},
        {"a tap under 100 ms is handed over as too short; the next long one as held",
         0,
         {{FN, FN_KEY, 0}, {0, FN_KEY, 99}, {FN | CTRL, FN_KEY, 500}, {0, FN_KEY, 600}},
         {"press fn_key mode=0", "release fn_key too_short", "press fn_key mode=1", "release fn_key"},
         {fn_pressed(0), FN_RELEASED, fn_pressed(1), FN_RELEASED},
         {"[Fn Key] PRESSED — mode: NORMAL", "[Fn Key] PRESSED — mode: REWRITE (Fn+Ctrl)",
          "[Fn Key] RELEASED (held 100ms)"}},
        {"a press 299 ms after a release is ignored, one at 300 ms is taken",
         0,
         {{FN, FN_KEY, 0}, {0, FN_KEY, 200}, {FN, FN_KEY, 499}, {FN, FN_KEY, 500}},
         {"press fn_key mode=0", "release fn_key", "press fn_key mode=0"},
         {fn_pressed(0), FN_RELEASED, fn_pressed(0)},
         {"[Fn Key] PRESSED — mode: NORMAL", "[Fn Key] RELEASED (held 200ms)", "[Fn Key] PRESSED — mode: NORMAL"}},
        {"a repeated press while held is nothing new",
         0,
         {{FN, FN_KEY, 0}, {FN, FN_KEY, 40}},
         {"press fn_key mode=0"},
         {fn_pressed(0)},
         {"[Fn Key] PRESSED — mode: NORMAL"}},
        {"other modifier keys are not the fn key", 0, {{FN | CTRL, CTRL_KEY, 0}, {CTRL, CMD_KEY, 150}}, {}, {}, {}},
    };
    run_scenarios(scenarios);
}

TEST_F(KeyListener, FnPressRecordsItsModeAndLeavesTheDictationModeToTheOwner) {
    DICTATION_MODE = 2;
    play({{FN | CTRL | ALT, FN_KEY, 0}});
    EXPECT_TRUE(FN_PRESSED.load());
    EXPECT_EQ(FN_MODE.load(), 3);
    EXPECT_EQ(DICTATION_MODE.load(), 2) << "the owner sets it when the press starts a dictation";
    EXPECT_THAT(dictation_inputs(), ElementsAreArray({"press fn_key mode=3"}));
}

TEST_F(KeyListener, ModifierHoldScenarios) {
    const std::uint64_t CTRL_ALT = CTRL | ALT;
    const Scenario scenarios[] = {
        {"holding both presses at the event that completes the pair; adding shift releases",
         CTRL_ALT,
         {{CTRL, CTRL_KEY, 0}, {CTRL | ALT, ALT_KEY, 20}, {CTRL | ALT | SHIFT, SHIFT_KEY, 170}},
         {"press modifier_hold", "release modifier_hold"},
         {},
         {"[ModHold] PRESSED (flags=0xC0000)", "[ModHold] RELEASED (held 150ms)"}},
        {"letting one go releases",
         CTRL_ALT,
         {{CTRL | ALT, ALT_KEY, 0}, {ALT, CTRL_KEY, 250}},
         {"press modifier_hold", "release modifier_hold"},
         {},
         {"[ModHold] PRESSED (flags=0xC0000)", "[ModHold] RELEASED (held 250ms)"}},
        {"caps lock is outside the mask",
         CTRL_ALT,
         {{CTRL | ALT | CAPS, ALT_KEY, 0}},
         {"press modifier_hold"},
         {},
         {"[ModHold] PRESSED (flags=0xC0000)"}},
        {"a hold shorter than 100 ms is handed over as too short, and the debounce follows its end",
         CTRL_ALT,
         {{CTRL | ALT, ALT_KEY, 0}, {CTRL, ALT_KEY, 99}, {CTRL | ALT, ALT_KEY, 398}, {CTRL, ALT_KEY, 420},
          {CTRL | ALT, ALT_KEY, 720}, {CTRL, ALT_KEY, 900}},
         {"press modifier_hold", "release modifier_hold too_short", "press modifier_hold", "release modifier_hold"},
         {},
         {"[ModHold] PRESSED (flags=0xC0000)", "[ModHold] PRESSED (flags=0xC0000)",
          "[ModHold] RELEASED (held 180ms)"}},
        {"a repeat of the held set is nothing new", CTRL_ALT,
         {{CTRL | ALT, ALT_KEY, 0}, {CTRL | ALT, CTRL_KEY, 50}}, {"press modifier_hold"}, {},
         {"[ModHold] PRESSED (flags=0xC0000)"}},
        // The owner finds the Fn dictation starting and starts nothing more.
        {"fn as part of a hold: the Fn press goes first, then the hold's", FN | CTRL,
         {{CTRL, CTRL_KEY, 0}, {FN | CTRL, FN_KEY, 10}},
         {"press fn_key mode=1", "press modifier_hold"}, {fn_pressed(1)},
         {"[Fn Key] PRESSED — mode: REWRITE (Fn+Ctrl)", "[ModHold] PRESSED (flags=0x840000)"}},
        {"no hold configured", 0, {{CTRL | ALT, ALT_KEY, 0}}, {}, {}, {}},
        // Letting go of the extra key leaves the hold's keys down: no new press until they are all up.
        {"broken by shift: ends once, and counts again only after every hold key was let go",
         CTRL_ALT,
         {{CTRL | ALT, ALT_KEY, 0}, {CTRL | ALT | SHIFT, SHIFT_KEY, 500}, {CTRL | ALT, SHIFT_KEY, 1000},
          {CTRL, ALT_KEY, 1100}, {CTRL | ALT, ALT_KEY, 1200}, {ALT, CTRL_KEY, 1300}, {0, ALT_KEY, 1400},
          {CTRL, CTRL_KEY, 1800}, {CTRL | ALT, ALT_KEY, 1820}, {CTRL, ALT_KEY, 2100}},
         {"press modifier_hold", "release modifier_hold", "press modifier_hold", "release modifier_hold"},
         {},
         {"[ModHold] PRESSED (flags=0xC0000)", "[ModHold] RELEASED (held 500ms)", "[ModHold] PRESSED (flags=0xC0000)",
          "[ModHold] RELEASED (held 280ms)"}},
        {"broken under 100 ms: too short, and no new press while the hold keys stay down",
         CTRL_ALT,
         {{CTRL | ALT, ALT_KEY, 0}, {CTRL | ALT | SHIFT, SHIFT_KEY, 50}, {CTRL | ALT, SHIFT_KEY, 600},
          {CTRL | ALT | CMD, CMD_KEY, 700}, {CTRL | ALT, CMD_KEY, 800}},
         {"press modifier_hold", "release modifier_hold too_short"},
         {},
         {"[ModHold] PRESSED (flags=0xC0000)"}},
        {"broken by fn: the Fn press and the hold's end", CTRL_ALT,
         {{CTRL | ALT, ALT_KEY, 0}, {FN | CTRL | ALT, FN_KEY, 400}, {CTRL | ALT, FN_KEY, 700}},
         {"press modifier_hold", "press fn_key mode=3", "release modifier_hold", "release fn_key"},
         {fn_pressed(3), FN_RELEASED},
         {"[ModHold] PRESSED (flags=0xC0000)", "[Fn Key] PRESSED — mode: TRANSLATE+REWRITE (Fn+Ctrl+Alt)",
          "[ModHold] RELEASED (held 400ms)", "[Fn Key] RELEASED (held 300ms)"}},
        // An extra key before the hold was complete breaks nothing.
        {"shift first, then the hold's keys, then shift let go: one press", CTRL_ALT,
         {{SHIFT, SHIFT_KEY, 0}, {CTRL | SHIFT, CTRL_KEY, 10}, {CTRL | ALT | SHIFT, ALT_KEY, 20},
          {CTRL | ALT, SHIFT_KEY, 300}},
         {"press modifier_hold"}, {}, {"[ModHold] PRESSED (flags=0xC0000)"}},
    };
    run_scenarios(scenarios);
}

// While the pages capture a shortcut, pressing the keys must not dictate;
// a dictation already running still ends at its release.
TEST_F(KeyListener, SuspendedPressesAreKeptBackUntilTheNextRegistration) {
    DICTATE_SHORTCUT.set("hold:ctrl+alt");
    ASSERT_TRUE(register_shortcuts(handle));
    play({{CTRL | ALT, ALT_KEY, 0}});
    EXPECT_EQ(suspend_shortcuts(handle), Json(nullptr));
    play({{CTRL, ALT_KEY, 200}, {FN, FN_KEY, 600}, {0, FN_KEY, 800}, {CTRL | ALT, ALT_KEY, 900}, {0, ALT_KEY, 1100}});
    EXPECT_THAT(dictation_inputs(), ElementsAreArray({"press modifier_hold", "release modifier_hold", "release fn_key",
                                                      "release modifier_hold"}));
    EXPECT_THAT(app->events(), ElementsAreArray({fn_pressed(0), FN_RELEASED})) << "the pages still see the Fn key";

    forget_dictation_inputs();
    ASSERT_TRUE(register_shortcuts(handle));
    play({{FN, FN_KEY, 1500}, {0, FN_KEY, 1700}, {CTRL | ALT, ALT_KEY, 2000}});
    EXPECT_THAT(dictation_inputs(), ElementsAreArray({"press fn_key mode=0", "release fn_key", "press modifier_hold"}));
}

TEST_F(KeyListener, AbsentHandlesSilenceTheirHandlerOrTheEvents) {
    KEY_EVENT_HANDLE.reset();
    play({{FN, FN_KEY, 0}});
    EXPECT_THAT(dictation_inputs(), ElementsAreArray({"press fn_key mode=0"}));
    EXPECT_THAT(app->events(), IsEmpty());

    reset_listener_state();
    FN_PRESS_HANDLE.reset();
    FN_RELEASE_HANDLE.reset();
    play({{FN, FN_KEY, 0}, {0, FN_KEY, 50}, {FN, FN_KEY, 400}, {0, FN_KEY, 600}});
    EXPECT_THAT(dictation_inputs(), IsEmpty()) << "neither the press nor a short or a long release";
    EXPECT_THAT(app->events(), ElementsAreArray({fn_pressed(0), FN_RELEASED, fn_pressed(0), FN_RELEASED}));

    reset_listener_state();
    MODHOLD_FLAGS = CTRL | ALT;
    MODHOLD_RELEASE_HANDLE.reset();
    play({{CTRL | ALT, ALT_KEY, 0}, {CTRL, ALT_KEY, 50}});
    EXPECT_THAT(dictation_inputs(), ElementsAreArray({"press modifier_hold"}));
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

// Start-up makes the tap and switches it on before its banner, at once; the
// thread, however late it runs, only serves it.
TEST_F(KeyListenerThread, StartUpMakesTheTapAndTheThreadServesIt) {
    EventTap* tap = start_listening_for_keys();
    ASSERT_NE(tap, nullptr);
    EXPECT_EQ(EVENT_TAP.load(), tap);
    EXPECT_TRUE(fake_event_tap_enabled());
    EXPECT_THAT(fake_call_names(), ElementsAreArray({"event_tap.create", "event_tap.enable true"}));
    EXPECT_THAT(log_lines(),
                ElementsAreArray({"[KeyListener] Listening for Fn key + modifier-hold shortcuts (with keep-alive)"}));

    reset_fake_calls();
    key_listener_thread(tap);
    EXPECT_THAT(fake_call_names(), ElementsAreArray({"event_tap.add_to_loop", "loop.timer 5000ms/5000ms", "loop.run"}));
    EXPECT_THAT(log_lines(), IsEmpty());

    // The tap feeds the callback, and the timer keeps the tap on.
    set_event_tap_enabled(tap, false);
    fake_event_tap_fire_timers();
    ASSERT_TRUE(fake_event_tap_deliver(FN, FN_KEY, std::chrono::steady_clock::now()));
    EXPECT_THAT(dictation_inputs(), ElementsAreArray({"press fn_key mode=0"}));
}

TEST_F(KeyListenerThread, SetUpFailures) {
    struct Case {
        const char* name;
        FakeEventTapFaults faults;
        std::vector<std::string> calls;  // start-up's, then the thread's when it is started
        bool listening;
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
         {"event_tap.create", "event_tap.enable true", "event_tap.add_to_loop failed"},
         true,
         {LISTENING, "[KeyListener] Failed to create CFRunLoopSource"}},
        {"no timer",
         {.timer_fails = true},
         {"event_tap.create", "event_tap.enable true", "event_tap.add_to_loop", "loop.timer 5000ms/5000ms failed",
          "loop.run"},
         true,
         {LISTENING}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset_fake_calls();
        fake_event_tap_reset(c.faults);
        EVENT_TAP = nullptr;
        EventTap* tap = start_listening_for_keys();
        EXPECT_EQ(tap != nullptr, c.listening);
        EXPECT_EQ(EVENT_TAP.load(), tap);
        if (tap) key_listener_thread(tap);
        EXPECT_THAT(fake_call_names(), ElementsAreArray(c.calls));
        EXPECT_THAT(log_lines(), ElementsAreArray(c.lines));
    }
}
}  // namespace
