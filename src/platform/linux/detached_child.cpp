#include "platform/linux/detached_child.h"

#include <cerrno>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>

extern char** environ;

namespace {
std::expected<pid_t, std::string> spawn(const std::vector<std::string>& argv) {
    if (argv.empty()) return std::unexpected(std::string("no program given"));
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    pid_t pid = 0;
    int error = posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ);
    if (error != 0) return std::unexpected(std::string(std::strerror(error)));
    return pid;
}

// waitpid on this one pid only, so other code's own waitpid calls keep working.
void reap(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) == -1 && errno == EINTR) {
    }
}
}  // namespace

std::expected<pid_t, std::string> start_detached_child(const std::vector<std::string>& argv) {
    auto pid = spawn(argv);
    if (!pid) return pid;
    std::thread([pid = *pid] { reap(pid); }).detach();
    return pid;
}

std::expected<void, std::string> start_detached_child_in_background(std::vector<std::string> argv) {
    try {
        std::thread([argv = std::move(argv)] {
            if (auto pid = spawn(argv)) reap(*pid);
        }).detach();
    } catch (const std::system_error& failure) {
        return std::unexpected(std::string(failure.what()));
    }
    return {};
}
