#pragma once
// A clock for unit tests: time stands still until a pause or the test moves
// it on. A pause (pause_until) moves time to its end at once, so waits inside
// a step cost nothing; a timer (call_at) fires when time reaches it, whoever
// moved it. Installed for the life of the object.
#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "core/clock.h"

class VirtualClock : public WaitClock {
public:
    VirtualClock() { use_clock(this); }
    ~VirtualClock() override { use_clock(nullptr); }
    VirtualClock(const VirtualClock&) = delete;
    VirtualClock& operator=(const VirtualClock&) = delete;

    SteadyTime now() override {
        std::lock_guard guard(mutex_);
        return now_;
    }

    void pause_until(SteadyTime when) override { move_to(when); }

    void call_at(SteadyTime when, std::function<void()> due) override {
        {
            std::lock_guard guard(mutex_);
            if (when > now_) {
                timers_.emplace(when, std::move(due));
                return;
            }
        }
        due();
    }

    // Moves time on by `delay`, firing every timer it passes, earliest first.
    void advance(std::chrono::milliseconds delay) { move_to(now() + delay); }
    // Moves time on to `when`, unless it is there already.
    void advance_to(SteadyTime when) { move_to(when); }

    // Timers not yet due.
    std::size_t pending_timers() {
        std::lock_guard guard(mutex_);
        return timers_.size();
    }

private:
    // One move at a time, its timers fired before it returns: a pause on
    // another thread cannot slip past a timer that is due but not yet fired.
    // Recursive, as a timer may pause.
    void move_to(SteadyTime when) {
        std::lock_guard moving(moving_);
        std::vector<std::function<void()>> due;
        {
            std::lock_guard guard(mutex_);
            now_ = std::max(now_, when);
            auto end = timers_.upper_bound(now_);
            for (auto it = timers_.begin(); it != end; ++it) due.push_back(std::move(it->second));
            timers_.erase(timers_.begin(), end);
        }
        for (auto& fire : due) fire();
    }

    std::recursive_mutex moving_;
    std::mutex mutex_;
    // Far from the steady clock's epoch, so that "a while ago" never underflows.
    SteadyTime now_ = SteadyTime{} + std::chrono::hours(24);
    std::multimap<SteadyTime, std::function<void()>> timers_;
};
