#include "platform/activity.h"

#include <fmt/core.h>
#include <mutex>

#include "platform/fake/activity_fake.h"
#include "platform/fake/fake_calls.h"

namespace {
std::mutex HELD_BY_MUTEX;
std::string HELD_BY = "none";
}  // namespace

void fake_activity_held_by(std::string held_by) {
    std::lock_guard guard(HELD_BY_MUTEX);
    HELD_BY = std::move(held_by);
}

ProcessActivity begin_process_activity(std::uint64_t options, std::string_view reason) {
    record_fake_call(fmt::format("activity.begin {:X} {}", options, reason));
    std::lock_guard guard(HELD_BY_MUTEX);
    return {HELD_BY};
}
