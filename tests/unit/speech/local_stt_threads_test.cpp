// Recognition threads follow the cores the thread may run on, up to 8.
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "speech/local_stt_threads.h"

namespace {

std::vector<int> allowed_cpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    EXPECT_EQ(::sched_getaffinity(0, sizeof set, &set), 0);
    std::vector<int> cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
    return cpus;
}

// recognition_threads() on a thread restricted to the first `count` allowed cores.
int threads_on(const std::vector<int>& cpus, std::size_t count) {
    int threads = 0;
    std::thread([&] {
        cpu_set_t set;
        CPU_ZERO(&set);
        for (std::size_t i = 0; i < count; ++i) CPU_SET(cpus[i], &set);
        ASSERT_EQ(::sched_setaffinity(0, sizeof set, &set), 0);
        threads = recognition_threads();
    }).join();
    return threads;
}

TEST(RecognitionThreads, AsManyAsAllowedCoresNeverMoreThanEight) {
    const auto cpus = allowed_cpus();
    ASSERT_FALSE(cpus.empty());
    for (std::size_t count : {std::size_t{1}, std::size_t{2}, std::size_t{3}, cpus.size()}) {
        if (count > cpus.size()) continue;
        EXPECT_EQ(threads_on(cpus, count), std::min<int>(static_cast<int>(count), 8)) << count << " cores";
    }
}

}  // namespace
