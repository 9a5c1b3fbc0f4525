// Resident memory around blocks freed the way a dictation frees them: on a
// pool thread, after glibc has seen a large block come and go.
#include "core/heap_return.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {
constexpr std::size_t MB = 1024 * 1024;
constexpr std::size_t PAGE = 4096;
// Far above what a test run moves on its own, far below what is freed.
constexpr double SLACK_MB = 6.0;

double rss_mb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmRSS:")) return std::stod(line.substr(6)) / 1024.0;
    }
    ADD_FAILURE() << "no VmRSS in /proc/self/status";
    return 0;
}

// Keeps the compiler from dropping blocks that are only written.
volatile unsigned char SINK = 0;

// `count` blocks of `size` bytes, every page of them written, so they are resident.
std::vector<unsigned char*> resident_blocks(std::size_t count, std::size_t size) {
    std::vector<unsigned char*> blocks;
    for (std::size_t i = 0; i < count; ++i) {
        auto* block = static_cast<unsigned char*>(std::malloc(size));
        for (std::size_t at = 0; at < size; at += PAGE) block[at] = static_cast<unsigned char>(at / PAGE + 1);
        blocks.push_back(block);
    }
    return blocks;
}

void free_blocks(const std::vector<unsigned char*>& blocks) {
    for (unsigned char* block : blocks) {
        SINK = SINK + block[0];
        std::free(block);
    }
}
}  // namespace

// Without fixed thresholds the 30 MB free raises glibc's to 30 and 60 MB: the
// pool thread's 4 MB blocks then come from its arena and stay there, 32 MB of
// them, once freed.
TEST(HeapReturn, BlocksFreedOnAPoolThreadLeaveNothingResident) {
    keep_heap_returnable();
    free_blocks(resident_blocks(1, 30 * MB));
    const double before = rss_mb();
    std::thread pool_thread([] { free_blocks(resident_blocks(8, 4 * MB)); });
    pool_thread.join();
    EXPECT_LT(rss_mb() - before, SLACK_MB);
}

// 32 MB of small blocks freed below a block still in use form a hole no
// threshold trims; only returning the freed heap gives its pages back.
TEST(HeapReturn, FreedPagesBelowALiveBlockGoBackWhenReturned) {
    double freed = 0;
    double returned = 0;
    std::thread pool_thread([&] {
        const std::vector<unsigned char*> hole = resident_blocks(512, 64 * 1024);
        const std::vector<unsigned char*> live = resident_blocks(1, 64 * 1024);
        free_blocks(hole);
        freed = rss_mb();
        return_freed_heap();
        returned = rss_mb();
        free_blocks(live);
    });
    pool_thread.join();
    EXPECT_GT(freed - returned, 32.0 - SLACK_MB);
}
