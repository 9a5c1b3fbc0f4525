#pragma once
// The time the program waits by. The program runs on the steady clock; unit
// tests put a virtual one in its place (use_clock), on which a pause costs
// nothing and a timer fires once the test has moved time on, so that a case
// about an 800 ms hide takes microseconds and cannot race the machine's load.
#include <chrono>
#include <functional>

using SteadyTime = std::chrono::steady_clock::time_point;

// Now, on the clock in use.
SteadyTime clock_now();

// Blocks the calling thread: a pause inside a step (the settle before a
// paste, a key held down, the wait for a window to take the focus).
void pause_until(SteadyTime when);
void pause_for(std::chrono::milliseconds delay);

// Whole milliseconds from `since` to now, rounded down.
long long ms_since(SteadyTime since);

// A clock that stands in for the steady one.
class WaitClock {
public:
    virtual ~WaitClock() = default;
    virtual SteadyTime now() = 0;
    virtual void pause_until(SteadyTime when) = 0;
    // Calls `due` once, on any thread, when the clock has reached `when`.
    virtual void call_at(SteadyTime when, std::function<void()> due) = 0;
};

// Makes `clock` the one in use; nullptr puts the steady clock back. Only
// while nothing waits (tests, between cases).
void use_clock(WaitClock* clock);

// The stand-in in use, or nullptr on the steady clock (for the runtime's timers).
WaitClock* clock_in_use();
