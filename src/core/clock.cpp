#include "core/clock.h"

#include <atomic>
#include <thread>

namespace {
std::atomic<WaitClock*> CLOCK{nullptr};
}  // namespace

SteadyTime clock_now() {
    if (WaitClock* clock = CLOCK.load()) return clock->now();
    return std::chrono::steady_clock::now();
}

void pause_until(SteadyTime when) {
    if (WaitClock* clock = CLOCK.load()) return clock->pause_until(when);
    std::this_thread::sleep_until(when);
}

void pause_for(std::chrono::milliseconds delay) { pause_until(clock_now() + delay); }

long long ms_since(SteadyTime since) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(clock_now() - since).count();
}

void use_clock(WaitClock* clock) { CLOCK.store(clock); }

WaitClock* clock_in_use() { return CLOCK.load(); }
