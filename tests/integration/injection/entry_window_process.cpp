#include "entry_window_process.h"

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {
pid_t spawn(const std::vector<std::string>& argv, posix_spawn_file_actions_t* actions) {
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], actions, nullptr, args.data(), environ) != 0) return -1;
    return pid;
}
}  // namespace

EntryWindowProcess::EntryWindowProcess(const std::string& window_class, const std::string& title,
                                       const std::vector<std::string>& options) {
    int in_pipe[2], out_pipe[2];
    if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    std::vector<std::string> argv{ENTRY_WINDOW_PROGRAM, "--class", window_class, "--title", title};
    argv.insert(argv.end(), options.begin(), options.end());
    pid_ = spawn(argv, &actions);
    posix_spawn_file_actions_destroy(&actions);
    close(in_pipe[0]);
    close(out_pipe[1]);
    to_child_ = in_pipe[1];
    from_child_ = out_pipe[0];
    reader_ = std::thread([this] { read_lines(); });
}

EntryWindowProcess::~EntryWindowProcess() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        kill(pid_, SIGCONT);  // a suspended program would not end
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    if (to_child_ >= 0) close(to_child_);
    if (reader_.joinable()) reader_.join();
    if (from_child_ >= 0) close(from_child_);
}

void EntryWindowProcess::read_lines() {
    std::string pending;
    char buffer[4096];
    for (;;) {
        ssize_t got = read(from_child_, buffer, sizeof buffer);
        if (got <= 0) break;
        pending.append(buffer, static_cast<std::size_t>(got));
        for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
            {
                std::lock_guard guard(mutex_);
                lines_.push_back(pending.substr(0, end));
            }
            arrived_.notify_all();
            pending.erase(0, end + 1);
        }
    }
    std::lock_guard guard(mutex_);
    ended_ = true;
    arrived_.notify_all();
}

void EntryWindowProcess::send(const std::string& command) {
    std::string line = command + "\n";
    (void)!write(to_child_, line.data(), line.size());
}

std::optional<std::string> EntryWindowProcess::wait_for_match(
    const std::function<bool(const std::string&)>& matches, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        while (!lines_.empty()) {
            std::string next = std::move(lines_.front());
            lines_.pop_front();
            if (matches(next)) return next;
        }
        if (ended_) return std::nullopt;
        if (arrived_.wait_until(lock, deadline) == std::cv_status::timeout && lines_.empty()) return std::nullopt;
    }
}

bool EntryWindowProcess::wait_for(const std::string& line, std::chrono::milliseconds limit) {
    return wait_for_match([&line](const std::string& next) { return next == line; }, limit).has_value();
}

std::optional<std::string> EntryWindowProcess::wait_for_line_starting(const std::string& prefix,
                                                                      std::chrono::milliseconds limit) {
    auto line = wait_for_match([&prefix](const std::string& next) { return next.rfind(prefix, 0) == 0; }, limit);
    if (!line) return std::nullopt;
    return line->substr(prefix.size());
}

void EntryWindowProcess::suspend() {
    if (pid_ > 0) kill(pid_, SIGSTOP);
}

void EntryWindowProcess::resume() {
    if (pid_ > 0) kill(pid_, SIGCONT);
}

std::string EntryWindowProcess::clipboard_as_seen() {
    forget_lines();
    send("clip?");
    auto answer = wait_for_match(
        [](const std::string& next) { return next == "clip-none" || next.rfind("clip ", 0) == 0; },
        std::chrono::seconds(5));
    return answer.value_or("no answer");
}

void EntryWindowProcess::forget_lines() {
    std::lock_guard guard(mutex_);
    lines_.clear();
}

int run_program(const std::vector<std::string>& argv) {
    pid_t pid = spawn(argv, nullptr);
    if (pid < 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
