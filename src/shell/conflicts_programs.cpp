#include "shell/conflicts_programs.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

std::expected<int, std::string> run_program_and_wait(const std::vector<std::string>& argv) {
    if (argv.empty()) return std::unexpected(std::string("no program given"));
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int error = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) return std::unexpected(argv[0] + ": " + std::strerror(error));

    int status = 0;
    while (waitpid(pid, &status, 0) == -1) {
        if (errno != EINTR) return std::unexpected(argv[0] + ": " + std::strerror(errno));
    }
    if (!WIFEXITED(status)) return std::unexpected(argv[0] + " was ended by a signal");
    return WEXITSTATUS(status);
}
