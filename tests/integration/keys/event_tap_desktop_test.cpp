// The XInput2 event tap against a real X server, driven by the user's own
// keyboard device, xdotool (XTest's device) and xmodmap. The tap runs its
// loop on a thread of its own, as the key listener does.
#include "platform/event_tap.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

#include "desktop_commands.h"

namespace {
using namespace event_flag;

struct Seen {
    std::uint64_t flags;
    std::int64_t key_code;
    bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Seen& seen) {
    return out << "{flags 0x" << std::hex << seen.flags << std::dec << ", key " << seen.key_code << "}";
}

class TapRecorder {
public:
    void push(const TapEvent& event) {
        {
            std::lock_guard guard(mutex_);
            events_.push_back({event.flags, event.key_code});
        }
        arrived_.notify_all();
    }

    std::optional<Seen> next(std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        std::unique_lock guard(mutex_);
        if (!arrived_.wait_for(guard, limit, [&] { return !events_.empty(); })) return std::nullopt;
        Seen seen = events_.front();
        events_.pop_front();
        return seen;
    }

    void count_timer() {
        {
            std::lock_guard guard(mutex_);
            timer_firings_.push_back(std::chrono::steady_clock::now());
        }
        arrived_.notify_all();
    }

    std::vector<std::chrono::steady_clock::time_point> wait_for_timer_firings(std::size_t count) {
        std::unique_lock guard(mutex_);
        arrived_.wait_for(guard, std::chrono::seconds(5), [&] { return timer_firings_.size() >= count; });
        return timer_firings_;
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<Seen> events_;
    std::vector<std::chrono::steady_clock::time_point> timer_firings_;
};

constexpr std::chrono::milliseconds TIMER_INTERVAL{50};

// One tap for the whole program, on a thread that serves it to the end.
struct TapThread {
    TapRecorder recorder;
    EventTap* tap = nullptr;
    std::chrono::steady_clock::time_point timer_added;

    TapThread() {
        std::promise<EventTap*> ready;
        auto started = ready.get_future();
        std::thread([this, &ready] {
            EventTap* made = create_event_tap([this](EventTap*, const TapEvent& event) { recorder.push(event); });
            if (!made || !add_event_tap_to_current_loop(made)) {
                ready.set_value(nullptr);
                return;
            }
            set_event_tap_enabled(made, true);
            timer_added = std::chrono::steady_clock::now();
            (void)add_loop_timer(TIMER_INTERVAL, TIMER_INTERVAL, [this] { recorder.count_timer(); });
            ready.set_value(made);
            run_current_loop();
        }).detach();
        tap = started.get();
    }
};

TapThread& tap_thread() {
    static TapThread* thread = new TapThread;
    return *thread;
}

class EventTapDesktop : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(tap_thread().tap, nullptr); }

    // Keys of the user's keyboard; a step without an expected event makes
    // none: the next step's event is the next one the tap reports. A step
    // without a command waits for the next event of the one before.
    struct Step {
        std::vector<std::string> keys;
        std::optional<Seen> expected;
    };

    static void play(const std::vector<Step>& steps) {
        for (const auto& step : steps) {
            std::string command = "user keys";
            for (const auto& arg : step.keys) command += " " + arg;
            if (!step.keys.empty()) {
                ASSERT_TRUE(user_keys(step.keys)) << command;
            }
            if (!step.expected) continue;
            auto seen = tap_thread().recorder.next();
            ASSERT_TRUE(seen) << "nothing after " << command;
            EXPECT_EQ(*seen, *step.expected) << "after " << command;
        }
    }
};

TEST_F(EventTapDesktop, EveryModifierKeyWithItsFlagAndKeyCodeOnceEach) {
    // Typing makes no event: it does not show up before the next step's event.
    play({
        {{"keydown", "Control_L"}, Seen{CONTROL, 59}},
        {{"keydown", "Alt_L"}, Seen{CONTROL | ALTERNATE, 58}},
        {{"key", "a", "b", "space", "Return"}, std::nullopt},
        {{"keydown", "Shift_L"}, Seen{CONTROL | ALTERNATE | SHIFT, 56}},
        {{"keydown", "Super_L"}, Seen{CONTROL | ALTERNATE | SHIFT | COMMAND, 55}},
        {{"keyup", "Control_L"}, Seen{ALTERNATE | SHIFT | COMMAND, 59}},
        {{"keyup", "Alt_L"}, Seen{SHIFT | COMMAND, 58}},
        {{"keyup", "Shift_L"}, Seen{COMMAND, 56}},
        {{"keyup", "Super_L"}, Seen{0, 55}},
        {{"key", "Caps_Lock"}, Seen{ALPHA_SHIFT, 57}},
        {{"keydown", "Control_L"}, Seen{ALPHA_SHIFT | CONTROL, 59}},
        {{"keyup", "Control_L"}, Seen{ALPHA_SHIFT, 59}},
        {{"key", "Caps_Lock"}, Seen{0, 57}},
    });
}

TEST_F(EventTapDesktop, RightHandModifiersHaveTheirOwnKeyCodes) {
    const std::pair<std::pair<const char*, bool>, Seen> steps[] = {
        {{"Control_R", true}, {CONTROL, 62}}, {{"Shift_R", true}, {CONTROL | SHIFT, 60}},
        {{"Alt_R", true}, {CONTROL | SHIFT | ALTERNATE, 61}}, {{"Super_R", true}, {CONTROL | SHIFT | ALTERNATE | COMMAND, 54}},
        {{"Control_L", true}, {CONTROL | SHIFT | ALTERNATE | COMMAND, 59}},
        {{"Control_R", false}, {CONTROL | SHIFT | ALTERNATE | COMMAND, 62}},
        {{"Control_L", false}, {SHIFT | ALTERNATE | COMMAND, 59}}, {{"Shift_R", false}, {ALTERNATE | COMMAND, 60}},
        {{"Alt_R", false}, {COMMAND, 61}}, {{"Super_R", false}, {0, 54}},
    };
    for (const auto& [key, expected] : steps) {
        const auto& [name, press] = key;
        ASSERT_TRUE(user_keys({press ? "keydown" : "keyup", name})) << name;
        auto seen = tap_thread().recorder.next();
        ASSERT_TRUE(seen) << name;
        EXPECT_EQ(*seen, expected) << name << (press ? " down" : " up");
    }
}

TEST_F(EventTapDesktop, AnXF86FnKeyIsTheFnKey) {
    // PC keyboards rarely let the system see Fn: give a spare key its keysym.
    // The tap learns the new mapping while it runs.
    ASSERT_TRUE(run_command({"xmodmap", "-e", "keycode 93 = XF86Fn"}));
    play({
        {{"keydown", "XF86Fn"}, Seen{SECONDARY_FN, 63}},
        {{"keyup", "XF86Fn"}, Seen{0, 63}},
        {{"keydown", "Control_L"}, Seen{CONTROL, 59}},
        {{"keydown", "XF86Fn"}, Seen{CONTROL | SECONDARY_FN, 63}},
        {{"keydown", "Alt_L"}, Seen{CONTROL | ALTERNATE | SECONDARY_FN, 58}},
        {{"keyup", "XF86Fn"}, Seen{CONTROL | ALTERNATE, 63}},
        {{"keyup", "Alt_L", "Control_L"}, Seen{CONTROL, 58}},
        {{}, Seen{0, 59}},
    });
}

TEST_F(EventTapDesktop, ModifiersAreSeenWhileAnotherProgramHoldsTheKeyboard) {
    GrabHolder holder;
    ASSERT_TRUE(holder.holding());
    // Space completes the other program's shortcut, which then has the
    // keyboard until Space goes up.
    play({
        {{"keydown", "ctrl+shift+space"}, Seen{CONTROL, 59}},
        {{}, Seen{CONTROL | SHIFT, 56}},
        {{"keyup", "space"}, std::nullopt},
        {{"keyup", "shift"}, Seen{CONTROL, 56}},
        {{"keyup", "ctrl"}, Seen{0, 59}},
    });
}

TEST_F(EventTapDesktop, ADisabledTapReportsNothingButKeepsTrackOfTheKeys) {
    EventTap* tap = tap_thread().tap;
    set_event_tap_enabled(tap, false);
    ASSERT_TRUE(user_keys({"keydown", "Control_L"}));
    ASSERT_TRUE(user_keys({"keydown", "Alt_L"}));
    ASSERT_TRUE(user_keys({"keyup", "Control_L"}));
    // Enabled again from this thread, the tap reports the next change with
    // the keys held now: Alt, not the Control that was let go meanwhile.
    set_event_tap_enabled(tap, true);
    play({
        {{"keydown", "Shift_L"}, Seen{ALTERNATE | SHIFT, 56}},
        {{"keyup", "Shift_L"}, Seen{ALTERNATE, 56}},
        {{"keyup", "Alt_L"}, Seen{0, 58}},
    });
}

// Our own paste and copy chords go through XTest, as xdotool's keys do: a
// hold of Control must not start because of them, and the user's keys are
// reported with the user's modifiers only.
TEST_F(EventTapDesktop, KeysSentThroughXTestAreNotTheUsers) {
    play({
        {{"keydown", "Shift_L"}, Seen{SHIFT, 56}},
    });
    ASSERT_TRUE(xdotool({"keydown", "Control_L"}));
    ASSERT_TRUE(xdotool({"key", "ctrl+v", "ctrl+c", "Super_L"}));
    ASSERT_TRUE(xdotool({"keyup", "Control_L"}));
    play({
        {{"keyup", "Shift_L"}, Seen{0, 56}},
        {{"keydown", "Control_L"}, Seen{CONTROL, 59}},
    });
    // XTest's Control going down and up while the user holds Control
    // changes nothing either.
    ASSERT_TRUE(xdotool({"key", "Control_L", "Alt_L"}));
    play({
        {{"keyup", "Control_L"}, Seen{0, 59}},
    });
}

// Start-up makes the tap before its banner, and the key-listener thread
// serves it whenever it gets to run: what the user pressed in between is
// reported then, in order.
TEST(EventTapMadeAhead, KeysPressedBeforeALoopServesTheTapAreReportedOnceOneDoes) {
    auto* recorder = new TapRecorder;  // outlives the loop's thread, which never ends
    EventTap* tap = create_event_tap([recorder](EventTap*, const TapEvent& event) { recorder->push(event); });
    ASSERT_NE(tap, nullptr);
    set_event_tap_enabled(tap, true);
    ASSERT_TRUE(user_keys({"keydown", "Control_L"}));
    ASSERT_TRUE(user_keys({"keydown", "Alt_L"}));
    ASSERT_TRUE(user_keys({"keyup", "Control_L"}));
    EXPECT_FALSE(recorder->next(std::chrono::milliseconds(0))) << "nothing is read before a loop serves the tap";

    std::thread([tap] {
        if (add_event_tap_to_current_loop(tap)) run_current_loop();
    }).detach();
    for (const Seen& expected : {Seen{CONTROL, 59}, Seen{CONTROL | ALTERNATE, 58}, Seen{ALTERNATE, 59}}) {
        auto seen = recorder->next();
        ASSERT_TRUE(seen) << "nothing where " << expected << " was due";
        EXPECT_EQ(*seen, expected);
    }
    ASSERT_TRUE(user_keys({"keyup", "Alt_L"}));
    EXPECT_EQ(recorder->next(), (Seen{0, 58}));
}

TEST_F(EventTapDesktop, LoopTimerFiresFirstAfterItsDelayThenAtItsInterval) {
    auto firings = tap_thread().recorder.wait_for_timer_firings(4);
    ASSERT_GE(firings.size(), 4u);
    EXPECT_GE(firings[0] - tap_thread().timer_added, TIMER_INTERVAL);
    for (std::size_t i = 1; i < 4; ++i) {
        // Steady: each firing is scheduled from the last, not from when it ran.
        EXPECT_GE(firings[i] - tap_thread().timer_added, TIMER_INTERVAL * static_cast<int>(i + 1));
    }
}
}  // namespace
