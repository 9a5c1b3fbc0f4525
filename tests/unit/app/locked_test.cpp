#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/locked.h"

TEST(Locked, FailureInsideASectionReleasesTheLockAndKeepsTheValueAsLeft) {
    Locked<std::vector<int>> value;
    EXPECT_THROW(value.with([](std::vector<int>& v) {
        v.push_back(1);
        throw std::runtime_error("holder failed");
    }), std::runtime_error);
    value.with([](std::vector<int>& v) { v.push_back(2); });
    EXPECT_EQ(value.copy(), (std::vector<int>{1, 2}));
    EXPECT_EQ(value.take(), (std::vector<int>{1, 2}));
    EXPECT_TRUE(value.copy().empty());
}

TEST(Locked, ConcurrentUpdatesAreNotLost) {
    Locked<long> counter{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] { for (int i = 0; i < 10000; ++i) counter.with([](long& n) { ++n; }); });
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter.copy(), 80000);
}

TEST(OnceSlot, ConcurrentFirstUsersShareOneBuild) {
    OnceSlot<int> slot;
    std::atomic<int> builds{0};
    std::vector<std::thread> threads;
    std::vector<int*> seen(8);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            seen[t] = &slot.get([&] {
                ++builds;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));  // widen the race window
                return 42;
            });
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(builds.load(), 1);
    for (int* p : seen) EXPECT_EQ(p, seen[0]);
    EXPECT_EQ(*seen[0], 42);
}
