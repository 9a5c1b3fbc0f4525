#include "platform/fake/fake_calls.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "core/clock.h"

namespace {
std::mutex CALLS_MUTEX;
std::condition_variable CALL_RECORDED;
std::vector<FakeCall> CALLS;

bool has_call(std::string_view what) {
    return std::any_of(CALLS.begin(), CALLS.end(), [&](const FakeCall& call) { return call.what == what; });
}
}  // namespace

void record_fake_call(std::string what) {
    {
        std::lock_guard guard(CALLS_MUTEX);
        CALLS.push_back({std::move(what), clock_now()});  // virtual time in tests that move it
    }
    CALL_RECORDED.notify_all();
}

std::vector<FakeCall> fake_calls() {
    std::lock_guard guard(CALLS_MUTEX);
    return CALLS;
}

std::vector<std::string> fake_call_names() {
    std::vector<std::string> names;
    for (auto& call : fake_calls()) names.push_back(call.what);
    return names;
}

bool wait_for_fake_call(std::string_view what, std::chrono::milliseconds limit) {
    std::unique_lock lock(CALLS_MUTEX);
    return CALL_RECORDED.wait_for(lock, limit, [&] { return has_call(what); });
}

void reset_fake_calls() {
    std::lock_guard guard(CALLS_MUTEX);
    CALLS.clear();
}
