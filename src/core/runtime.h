#pragma once
// The asynchronous runtime. Tasks are asio C++20 coroutines: they await
// network replies, timers and blocking work without holding a thread, so a
// slow cloud reply never keeps a key release, a timed hide or another task
// waiting.
//
// - The worker pool runs tasks (page commands that record, transcribe, paste
//   or download; partial transcriptions; built-in services).
// - The session strand is one serial lane on the worker pool for everything
//   that changes the dictation session: recording and command-mode starts and
//   stops, the hotkey trigger tasks and the timed hides. Work on it runs in
//   the order it was queued, and since its tasks await instead of blocking,
//   it is free again the moment a task waits for the cloud.
// - The blocking pool runs work that holds a thread: opening and closing the
//   microphone, resampling, recognition, pasting, file reads.
// - The write thread runs the settings and history writes, one at a time in
//   the order they were made.
#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/use_future.hpp>
#include <chrono>
#include <functional>
#include <type_traits>

#include "core/clock.h"

template <typename T>
using Task = asio::awaitable<T>;

asio::any_io_executor worker_executor();
asio::any_io_executor session_executor();
asio::any_io_executor blocking_executor();

// Starts `task` on the worker pool without waiting for it. An exception that
// leaves the task is logged.
void spawn_task(Task<void> task);

// Runs a plain function on the blocking pool: it may wait (a child process,
// the main thread), so it must not occupy a task worker.
void spawn_task(std::function<void()> job);

// Starts `task` on the session strand, behind everything queued there before.
void spawn_session_task(Task<void> task);

// Runs `job` on the blocking pool once `delay` has passed on the clock in
// use (core/clock.h), without anything waiting for it.
void spawn_after(std::chrono::milliseconds delay, std::function<void()> job);

// Runs `job` on the blocking pool without waiting for it. Exceptions are
// caught and logged.
void spawn_blocking_job(std::function<void()> job);

// Runs `job` in the order of queueing, one at a time, on the write thread:
// writes of the settings and history files, so that they land in the order
// they were made without the main thread waiting for the disk, and never
// behind work queued on the blocking pool.
void spawn_in_write_order(std::function<void()> job);
asio::any_io_executor write_order_executor();
// Returns once every write queued before the call has run (tests, exit).
void wait_for_writes();

// Awaits a timer of the clock in use (core/clock.h).
Task<void> sleep_for(std::chrono::milliseconds delay);
Task<void> sleep_until(SteadyTime deadline);

// Runs `job` on `executor` and resumes the caller on its own executor with the
// result; an exception thrown by `job` is rethrown to the caller.
template <typename F>
auto run_on(asio::any_io_executor executor, F job) -> Task<std::invoke_result_t<F>> {
    using R = std::invoke_result_t<F>;
    co_return co_await asio::co_spawn(
        executor, [job = std::move(job)]() mutable -> Task<R> { co_return job(); }, asio::use_awaitable);
}

// `job` on the blocking pool, awaited.
template <typename F>
auto on_blocking_pool(F job) -> Task<std::invoke_result_t<F>> {
    return run_on(blocking_executor(), std::move(job));
}

// Runs `task` on the session strand and waits for its result: for callers
// outside the runtime (tests, start-up). Never call it from a runtime thread.
template <typename T>
T wait_for_task(Task<T> task) {
    return asio::co_spawn(session_executor(), std::move(task), asio::use_future).get();
}
