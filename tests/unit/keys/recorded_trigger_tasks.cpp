#include "recorded_trigger_tasks.h"

#include <condition_variable>
#include <future>
#include <map>
#include <mutex>

#include "core/runtime.h"
#include "engine/trigger_tasks.h"
#include "platform/fake/fake_calls.h"

namespace {
std::mutex HANDLES_MUTEX;
std::condition_variable TASK_STARTED;
std::map<std::string, AppHandle> HANDLES;
std::size_t STARTED = 0;

void record(const std::string& name, AppHandle handle) {
    {
        std::lock_guard guard(HANDLES_MUTEX);
        HANDLES[name] = std::move(handle);
    }
    record_fake_call("task " + name);
    {
        std::lock_guard guard(HANDLES_MUTEX);
        ++STARTED;
    }
    TASK_STARTED.notify_all();
}
}  // namespace

static Task<void> recorded(std::string name, AppHandle app) {
    record(name, std::move(app));
    co_return;
}

std::optional<AppHandle> handle_given_to(const std::string& task) {
    std::lock_guard guard(HANDLES_MUTEX);
    auto found = HANDLES.find(task);
    if (found == HANDLES.end()) return std::nullopt;
    return found->second;
}

void forget_started_tasks() {
    std::lock_guard guard(HANDLES_MUTEX);
    HANDLES.clear();
    STARTED = 0;
}

bool wait_for_started_tasks(std::size_t count) {
    std::unique_lock guard(HANDLES_MUTEX);
    return TASK_STARTED.wait_for(guard, std::chrono::seconds(5), [&] { return STARTED >= count; });
}

void settle_started_tasks() {
    // The session strand runs its tasks in the order they were queued, and a
    // recorded task records at once: a marker queued now runs after them all.
    wait_for_task([]() -> Task<void> { co_return; }());
}

Task<void> ptt_start_task(AppHandle app) { return recorded("ptt_start_task", std::move(app)); }
Task<void> ptt_stop_task(AppHandle app) { return recorded("ptt_stop_task", std::move(app)); }
Task<void> toggle_start_task(AppHandle app) { return recorded("toggle_start_task", std::move(app)); }
Task<void> toggle_stop_task(AppHandle app) { return recorded("toggle_stop_task", std::move(app)); }
Task<void> fn_start_task(AppHandle app) { return recorded("fn_start_task", std::move(app)); }
Task<void> fn_stop_task(AppHandle app) { return recorded("fn_stop_task", std::move(app)); }
Task<void> modhold_start_task(AppHandle app) { return recorded("modhold_start_task", std::move(app)); }
Task<void> modhold_stop_task(AppHandle app) { return recorded("modhold_stop_task", std::move(app)); }
Task<void> command_mode_start_task(AppHandle app) { return recorded("command_mode_start_task", std::move(app)); }
Task<void> command_mode_stop_task(AppHandle app) { return recorded("command_mode_stop_task", std::move(app)); }
