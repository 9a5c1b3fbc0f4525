#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/clock.h"
#include "core/runtime.h"
#include "support/virtual_clock.h"

using namespace std::chrono_literals;

TEST(Runtime, BlockingJobsReturnValuesAndErrors) {
    EXPECT_EQ(wait_for_task(on_blocking_pool([] { return 6 * 7; })), 42);
    EXPECT_THROW(wait_for_task(on_blocking_pool([]() -> int { throw std::runtime_error("boom"); })),
                 std::runtime_error);
}

TEST(Runtime, FailedTaskDoesNotStopLaterTasks) {
    spawn_task([]() -> Task<void> {
        throw std::runtime_error("task failed");
        co_return;
    }());
    std::promise<int> done;
    spawn_task([](std::promise<int>* done) -> Task<void> {
        done->set_value(1);
        co_return;
    }(&done));
    EXPECT_EQ(done.get_future().get(), 1);
}

TEST(Runtime, SessionStrandIsFreeWhileItsTaskAwaits) {
    // A session task that awaits blocking work does not hold the strand: a
    // task queued after it runs and ends first.
    std::promise<void> release;
    auto released = release.get_future().share();
    std::vector<int> order;
    std::mutex order_lock;
    auto note = [&](int n) {
        std::lock_guard guard(order_lock);
        order.push_back(n);
    };
    std::promise<void> first_done;
    spawn_session_task([](std::shared_future<void> released, std::function<void(int)> note,
                          std::promise<void>* done) -> Task<void> {
        co_await on_blocking_pool([released] { released.wait(); });
        note(1);
        done->set_value();
    }(released, note, &first_done));
    wait_for_task([](std::function<void(int)> note) -> Task<void> {
        note(2);
        co_return;
    }(note));
    release.set_value();
    first_done.get_future().wait();
    std::lock_guard guard(order_lock);
    EXPECT_EQ(order, (std::vector<int>{2, 1}));
}

TEST(Runtime, TimedTaskRunsAfterItsDelay) {
    auto start = std::chrono::steady_clock::now();
    std::promise<std::chrono::steady_clock::time_point> ran;
    spawn_after(120ms, [&] { ran.set_value(std::chrono::steady_clock::now()); });
    EXPECT_GE(ran.get_future().get() - start, 120ms);
}

TEST(Runtime, OnAStandInClockTimersFireWhenTimeReachesThemAndPausesCostNothing) {
    VirtualClock clock;
    std::promise<void> slept;
    std::promise<void> ran;
    spawn_task([](std::promise<void>* done) -> Task<void> {
        co_await sleep_for(800ms);
        done->set_value();
    }(&slept));
    spawn_after(300ms, [&] { ran.set_value(); });
    auto slept_future = slept.get_future();
    auto ran_future = ran.get_future();
    while (clock.pending_timers() < 2) std::this_thread::yield();

    clock.advance(299ms);
    EXPECT_EQ(ran_future.wait_for(20ms), std::future_status::timeout);
    // A pause moves time on as far as it lasts, and what it passes fires.
    const SteadyTime before = clock_now();
    pause_for(1ms);
    EXPECT_EQ(clock_now() - before, 1ms);
    EXPECT_EQ(ran_future.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(slept_future.wait_for(20ms), std::future_status::timeout);
    clock.advance(500ms);
    EXPECT_EQ(slept_future.wait_for(5s), std::future_status::ready);
}
