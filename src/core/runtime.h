#pragma once
// The asynchronous runtime: a worker pool for tasks (page commands that record,
// transcribe, paste or download; hotkey tasks; timed hides) and a separate
// blocking pool for long CPU work such as local recognition, so that a task
// waiting on the blocking pool never starves the workers.
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <type_traits>

// Runs `task` on the worker pool. Exceptions are caught and logged.
void spawn_task(std::function<void()> task);

// Runs `task` on the worker pool once `delay` has passed.
void spawn_after(std::chrono::milliseconds delay, std::function<void()> task);

// Runs `job` on the blocking pool. Exceptions are caught and logged.
void spawn_blocking_job(std::function<void()> job);

// Runs `job` on the blocking pool; the future carries its result.
template <typename F>
auto run_blocking(F job) -> std::future<std::invoke_result_t<F>> {
    using R = std::invoke_result_t<F>;
    auto promise = std::make_shared<std::promise<R>>();
    auto future = promise->get_future();
    spawn_blocking_job([promise, job = std::move(job)]() mutable {
        try {
            if constexpr (std::is_void_v<R>) {
                job();
                promise->set_value();
            } else {
                promise->set_value(job());
            }
        } catch (...) {
            promise->set_exception(std::current_exception());
        }
    });
    return future;
}
