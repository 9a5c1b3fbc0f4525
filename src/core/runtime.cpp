#include "core/runtime.h"

#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/thread_pool.hpp>
#include <exception>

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

void run_guarded(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        log_line("[Runtime] task failed: {}", e.what());
    } catch (...) {
        log_line("[Runtime] task failed");
    }
}
}  // namespace

void spawn_task(std::function<void()> task) {
    asio::post(worker_pool(), [task = std::move(task)] { run_guarded(task); });
}

void spawn_after(std::chrono::milliseconds delay, std::function<void()> task) {
    auto timer = std::make_shared<asio::steady_timer>(worker_pool(), delay);
    timer->async_wait([timer, task = std::move(task)](const std::error_code& error) {
        if (!error) run_guarded(task);
    });
}

void spawn_blocking_job(std::function<void()> job) {
    asio::post(blocking_pool(), [job = std::move(job)] { run_guarded(job); });
}
