#include "engine/trigger_queue.h"

#include <atomic>

#include "core/state.h"

namespace {
// Starts queued by a handler that have not finished yet.
std::atomic<int> QUEUED_STARTS{0};
}  // namespace

void queue_start_task(TriggerTask task, const AppHandle& app) {
    QUEUED_STARTS.fetch_add(1);
    spawn_session_task([](TriggerTask task, AppHandle app) -> Task<void> {
        co_await task(app);
        QUEUED_STARTS.fetch_sub(1);
    }(task, app));
}

void queue_trigger_task(TriggerTask task, const AppHandle& app) { spawn_session_task(task(app)); }

bool recording_or_start_queued() { return RECORDING.load() || QUEUED_STARTS.load() > 0; }
