#include <gtest/gtest.h>

#include <stdexcept>

#include "core/runtime.h"

using namespace std::chrono_literals;

TEST(Runtime, BlockingJobsReturnValuesAndErrors) {
    EXPECT_EQ(run_blocking([] { return 6 * 7; }).get(), 42);
    auto failing = run_blocking([]() -> int { throw std::runtime_error("boom"); });
    EXPECT_THROW(failing.get(), std::runtime_error);
}

TEST(Runtime, FailedTaskDoesNotStopLaterTasks) {
    spawn_task([] { throw std::runtime_error("task failed"); });
    std::promise<int> done;
    spawn_task([&] { done.set_value(1); });
    EXPECT_EQ(done.get_future().get(), 1);
}

TEST(Runtime, TaskWaitingOnTheBlockingPoolDoesNotStarveWorkers) {
    // Every worker waits on a blocking job; the jobs must still run.
    std::vector<std::future<int>> results;
    std::vector<std::promise<int>> finished(8);
    for (int i = 0; i < 8; ++i)
        spawn_task([&, i] { finished[i].set_value(run_blocking([i] { return i; }).get()); });
    for (int i = 0; i < 8; ++i) EXPECT_EQ(finished[i].get_future().get(), i);
}

TEST(Runtime, TimedTaskRunsAfterItsDelay) {
    auto start = std::chrono::steady_clock::now();
    std::promise<std::chrono::steady_clock::time_point> ran;
    spawn_after(120ms, [&] { ran.set_value(std::chrono::steady_clock::now()); });
    EXPECT_GE(ran.get_future().get() - start, 120ms);
}
