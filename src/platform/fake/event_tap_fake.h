#pragma once
// Scripting the fake event tap. Calls are recorded as "event_tap.create"
// (" failed" appended when scripted to fail), "event_tap.add_to_loop"
// (likewise), "event_tap.enable true|false", "loop.timer <first>ms/<interval>ms"
// (likewise), "loop.run". The fake loop returns at once; the test then plays
// the tap's thread and delivers events itself.
#include <chrono>

#include "platform/event_tap.h"

struct FakeEventTapFaults {
    bool create_fails = false;
    bool add_to_loop_fails = false;
    bool timer_fails = false;
};

// Forgets the tap and the timers; nothing fails.
void fake_event_tap_reset(FakeEventTapFaults faults = {});

bool fake_event_tap_enabled();

// Hands a flags-changed event to the tap's callback, as the desktop would;
// false (and nothing delivered) when there is no enabled tap.
bool fake_event_tap_deliver(std::uint64_t flags, std::int64_t key_code, std::chrono::steady_clock::time_point at);

// The system turns the tap off and tells its callback so.
bool fake_event_tap_disable(TapEventType why);

// Runs every timer's callout once.
void fake_event_tap_fire_timers();
