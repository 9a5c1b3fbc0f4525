#include "desktop_commands.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

extern char** environ;

namespace {
std::vector<char*> c_argv(const std::vector<std::string>& argv) {
    std::vector<char*> pointers;
    for (const auto& arg : argv) pointers.push_back(const_cast<char*>(arg.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}
}  // namespace

bool run_command(const std::vector<std::string>& argv) {
    auto pointers = c_argv(argv);
    pid_t pid = -1;
    if (posix_spawnp(&pid, pointers[0], nullptr, nullptr, pointers.data(), environ) != 0) return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool user_keys(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"python3", USER_KEYBOARD_SCRIPT};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_command(argv);
}

bool xdotool(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_command(argv);
}

GrabHolder::GrabHolder() {
    int out[2];
    if (pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::vector<std::string> argv{GRAB_HOLDER_PROGRAM};
    auto pointers = c_argv(argv);
    if (posix_spawn(&pid_, pointers[0], &actions, nullptr, pointers.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (pid_ > 0) {
        // Its one line comes once the grab is in place; end of file means it failed.
        FILE* from_holder = fdopen(out[0], "r");
        char line[32] = {};
        holding_ = from_holder && fgets(line, sizeof line, from_holder) && std::string(line) == "grabbed\n";
        if (from_holder) fclose(from_holder);
    } else {
        close(out[0]);
    }
}

GrabHolder::~GrabHolder() { stop(); }

void GrabHolder::stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    holding_ = false;
}
