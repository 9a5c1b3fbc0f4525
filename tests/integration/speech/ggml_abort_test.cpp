// A failed assertion inside ggml ends the process alone: no forked copy of it
// (ggml's way to a backtrace) is left behind to keep its D-Bus name.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <ggml.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <barrier>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "speech/ggml_aborts.h"

namespace {
constexpr int ABORTING_THREADS = 4;

// Several threads fail an assertion at once, as ggml's workers do on a model
// they cannot run.
[[noreturn]] void abort_in_several_threads() {
    end_ggml_aborts_without_backtrace();
    std::barrier start(ABORTING_THREADS);
    std::vector<std::thread> threads;
    for (int i = 0; i < ABORTING_THREADS; ++i) {
        threads.emplace_back([&start] {
            start.arrive_and_wait();
            GGML_ABORT("assertion failed in a worker");
        });
    }
    for (auto& thread : threads) thread.join();
    std::_Exit(0);
}

// Our children: with this process a subreaper, orphans of a dead child come to it.
std::vector<pid_t> children() {
    std::vector<pid_t> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        const auto after_name = line.rfind(')');
        if (after_name == std::string::npos) continue;
        std::istringstream fields(line.substr(after_name + 2));
        char state = 0;
        pid_t parent = 0;
        fields >> state >> parent;
        if (parent == ::getpid()) found.push_back(std::stoi(name));
    }
    return found;
}

TEST(GgmlAbort, EndsTheProcessWithoutLeavingForkedCopies) {
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    int log[2];
    ASSERT_EQ(::pipe(log), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::dup2(log[1], STDERR_FILENO);
        abort_in_several_threads();
    }
    ::close(log[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A copy left behind would hold the write end open: read what is there, without waiting for its end.
    ::fcntl(log[0], F_SETFL, O_NONBLOCK);
    std::string output;
    char buffer[4096];
    for (ssize_t got; (got = ::read(log[0], buffer, sizeof buffer)) > 0;) output.append(buffer, static_cast<std::size_t>(got));
    ::close(log[0]);

    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT) << "status " << status;
    EXPECT_THAT(output, ::testing::HasSubstr("[LocalSTT] ggml stopped the program: "));
    EXPECT_THAT(output, ::testing::HasSubstr("assertion failed in a worker"));

    const auto left = children();
    for (pid_t copy : left) {
        ::kill(copy, SIGKILL);
        ::waitpid(copy, nullptr, 0);
    }
    EXPECT_TRUE(left.empty()) << left.size() << " forked copies outlived the aborted process";
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
}
}  // namespace
