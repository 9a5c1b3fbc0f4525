#include "platform/linux/detached_child.h"

#include <cerrno>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

std::expected<pid_t, std::string> start_detached_child(const std::vector<std::string>& argv) {
    if (argv.empty()) return std::unexpected(std::string("no program given"));
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    pid_t pid = 0;
    int error = posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ);
    if (error != 0) return std::unexpected(std::string(std::strerror(error)));

    // waitpid on this one pid only, so other code's own waitpid calls keep working.
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) == -1 && errno == EINTR) {
        }
    }).detach();
    return pid;
}
