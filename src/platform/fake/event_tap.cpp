#include "platform/event_tap.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/fake/event_tap_fake.h"
#include "platform/fake/fake_calls.h"

class EventTap {
public:
    explicit EventTap(TapCallback on_event) : callback(std::move(on_event)) {}
    TapCallback callback;
    std::atomic<bool> enabled{false};
};

namespace {
std::mutex TAP_MUTEX;
FakeEventTapFaults FAULTS;
std::unique_ptr<EventTap> TAP;
std::vector<std::function<void()>> TIMERS;

EventTap* current_tap() {
    std::lock_guard guard(TAP_MUTEX);
    return TAP.get();
}

std::string failed_if(bool fails) { return fails ? " failed" : ""; }
}  // namespace

void fake_event_tap_reset(FakeEventTapFaults faults) {
    std::lock_guard guard(TAP_MUTEX);
    FAULTS = faults;
    TAP.reset();
    TIMERS.clear();
}

bool fake_event_tap_enabled() {
    EventTap* tap = current_tap();
    return tap && tap->enabled.load();
}

bool fake_event_tap_deliver(std::uint64_t flags, std::int64_t key_code, std::chrono::steady_clock::time_point at) {
    EventTap* tap = current_tap();
    if (!tap || !tap->enabled.load()) return false;
    tap->callback(tap, TapEvent{TapEventType::flags_changed, flags, key_code, at});
    return true;
}

bool fake_event_tap_disable(TapEventType why) {
    EventTap* tap = current_tap();
    if (!tap) return false;
    tap->enabled.store(false);
    tap->callback(tap, TapEvent{why, 0, 0, std::chrono::steady_clock::now()});
    return true;
}

void fake_event_tap_fire_timers() {
    std::vector<std::function<void()>> timers;
    {
        std::lock_guard guard(TAP_MUTEX);
        timers = TIMERS;
    }
    for (auto& callout : timers) callout();
}

EventTap* create_event_tap(TapCallback callback) {
    std::lock_guard guard(TAP_MUTEX);
    record_fake_call("event_tap.create" + failed_if(FAULTS.create_fails));
    if (FAULTS.create_fails) return nullptr;
    TAP = std::make_unique<EventTap>(std::move(callback));
    return TAP.get();
}

bool add_event_tap_to_current_loop(EventTap*) {
    std::lock_guard guard(TAP_MUTEX);
    record_fake_call("event_tap.add_to_loop" + failed_if(FAULTS.add_to_loop_fails));
    return !FAULTS.add_to_loop_fails;
}

void set_event_tap_enabled(EventTap* tap, bool enabled) {
    record_fake_call(std::string("event_tap.enable ") + (enabled ? "true" : "false"));
    tap->enabled.store(enabled);
}

bool system_may_disable_event_taps() { return true; }

bool add_loop_timer(std::chrono::milliseconds first_after, std::chrono::milliseconds interval,
                    std::function<void()> callout) {
    std::lock_guard guard(TAP_MUTEX);
    record_fake_call("loop.timer " + std::to_string(first_after.count()) + "ms/" + std::to_string(interval.count()) +
                     "ms" + failed_if(FAULTS.timer_fails));
    if (FAULTS.timer_fails) return false;
    TIMERS.push_back(std::move(callout));
    return true;
}

void run_current_loop() { record_fake_call("loop.run"); }
