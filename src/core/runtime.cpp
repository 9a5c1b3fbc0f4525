#include "core/runtime.h"

#include <asio/post.hpp>
#include <asio/redirect_error.hpp>
#include <asio/strand.hpp>
#include <asio/thread_pool.hpp>
#include <exception>
#include <future>

#include "core/clock.h"
#include "core/log.h"

namespace {
// Built on first use and never destroyed: tasks may still run while the
// process exits.
asio::thread_pool& worker_pool() {
    static auto* pool = new asio::thread_pool(4);
    return *pool;
}

asio::thread_pool& blocking_pool() {
    static auto* pool = new asio::thread_pool(4);
    return *pool;
}

// A thread of its own: the stores' writes never wait behind reads, the
// microphone or anything else queued on the blocking pool.
asio::thread_pool& write_thread() {
    static auto* pool = new asio::thread_pool(1);
    return *pool;
}

void log_failure(std::exception_ptr failure) {
    if (!failure) return;
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        log_line("[Runtime] task failed: {}", e.what());
    } catch (...) {
        log_line("[Runtime] task failed");
    }
}

void run_guarded(const std::function<void()>& f) {
    try {
        f();
    } catch (...) {
        log_failure(std::current_exception());
    }
}
}  // namespace

asio::any_io_executor worker_executor() { return worker_pool().get_executor(); }

asio::any_io_executor session_executor() {
    static const asio::any_io_executor STRAND = asio::make_strand(worker_pool().get_executor());
    return STRAND;
}

asio::any_io_executor blocking_executor() { return blocking_pool().get_executor(); }

asio::any_io_executor write_order_executor() { return write_thread().get_executor(); }

void spawn_task(Task<void> task) { asio::co_spawn(worker_executor(), std::move(task), log_failure); }

void spawn_task(std::function<void()> job) { spawn_blocking_job(std::move(job)); }

void spawn_session_task(Task<void> task) { asio::co_spawn(session_executor(), std::move(task), log_failure); }

void spawn_after(std::chrono::milliseconds delay, std::function<void()> job) {
    if (WaitClock* clock = clock_in_use()) {
        clock->call_at(clock->now() + delay, [job = std::move(job)] { spawn_blocking_job(job); });
        return;
    }
    auto timer = std::make_shared<asio::steady_timer>(blocking_executor(), delay);
    timer->async_wait([timer, job = std::move(job)](const std::error_code& error) {
        if (!error) run_guarded(job);
    });
}

void spawn_blocking_job(std::function<void()> job) {
    asio::post(blocking_pool(), [job = std::move(job)] { run_guarded(job); });
}

void spawn_in_write_order(std::function<void()> job) {
    asio::post(write_order_executor(), [job = std::move(job)] { run_guarded(job); });
}

void wait_for_writes() {
    std::promise<void> done;
    spawn_in_write_order([&done] { done.set_value(); });
    done.get_future().wait();
}

Task<void> sleep_for(std::chrono::milliseconds delay) { return sleep_until(clock_now() + delay); }

Task<void> sleep_until(SteadyTime deadline) {
    auto executor = co_await asio::this_coro::executor;
    WaitClock* clock = clock_in_use();
    if (!clock) {
        asio::steady_timer timer(executor, deadline);
        co_await timer.async_wait(asio::use_awaitable);
        co_return;
    }
    // On a stand-in clock the timer waits for ever and is cancelled, on its own
    // executor, once that clock has reached the deadline.
    auto timer = std::make_shared<asio::steady_timer>(executor, asio::steady_timer::time_point::max());
    clock->call_at(deadline, [timer, executor] { asio::post(executor, [timer] { timer->cancel(); }); });
    std::error_code cancelled;
    co_await timer->async_wait(asio::redirect_error(asio::use_awaitable, cancelled));
}
