// What the paste chord costs its caller under each keyboard layout: under
// one whose active group has a key that makes "v" the chord is pressed on
// that key; under one without Latin letters a key is lent the letter and
// taken back once the focused window has read the chord. Timed are the
// key-down and key-up calls, not the hold between them. Run in a test desktop,
// against the entry window as the focused application:
//   <build>/bench/chord_layouts_run [chords per layout]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/keystrokes.h"
#include "platform/system_events.h"

extern char** environ;

namespace {
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

pid_t spawn(std::vector<std::string> argv, posix_spawn_file_actions_t* actions = nullptr) {
    std::vector<char*> args;
    for (auto& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    pid_t pid = -1;
    return posix_spawnp(&pid, args[0], actions, nullptr, args.data(), environ) == 0 ? pid : -1;
}

// The entry window ends when its standard input does: it gets a pipe that stays open.
pid_t spawn_entry_window(const char* program) {
    int commands[2];
    if (pipe(commands) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, commands[0], 0);
    posix_spawn_file_actions_addclose(&actions, commands[1]);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = spawn({program, "--class", "EntryWindow", "--title", "Chord target"}, &actions);
    posix_spawn_file_actions_destroy(&actions);
    close(commands[0]);
    return pid;
}

bool run(std::vector<std::string> argv) {
    pid_t pid = spawn(std::move(argv));
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool entry_in_front() {
    for (auto deadline = Clock::now() + 10s; Clock::now() < deadline; std::this_thread::sleep_for(100ms)) {
        if (front_window().value_or(FrontWindow{}).identifier == "EntryWindow") return true;
        (void)activate_app("EntryWindow");
    }
    return false;
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Figures {
    double median, p95, max;
};

Figures figures_of(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return {values[values.size() / 2], values[values.size() * 95 / 100], values.back()};
}
}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <entry_window> [chords per layout]\n", argv[0]);
        return 2;
    }
    const int chords = argc > 2 ? std::atoi(argv[2]) : 200;
    pid_t entry = spawn_entry_window(argv[1]);
    if (entry < 0 || !entry_in_front()) {
        std::fprintf(stderr, "the entry window did not come to the front\n");
        return 1;
    }
    const std::vector<std::vector<std::string>> layouts = {
        {"setxkbmap", "us"}, {"setxkbmap", "us", "-variant", "dvorak"}, {"setxkbmap", "ru"}, {"setxkbmap", "gr"}};
    std::printf("%-22s %28s %28s\n", "layout", "key-down ms (median p95 max)", "key-up ms (median p95 max)");
    int status = 0;
    for (const auto& layout : layouts) {
        if (!run(layout)) {
            std::fprintf(stderr, "%s failed\n", layout.back().c_str());
            status = 1;
            break;
        }
        std::this_thread::sleep_for(300ms);  // the entry's own keymap reload
        std::vector<double> downs, ups;
        for (int i = 0; i < chords + 5; ++i) {
            auto began = Clock::now();
            if (!post_chord_down(Chord::paste, ChordRoute::letter)) {
                std::fprintf(stderr, "the chord could not be made under %s\n", layout.back().c_str());
                status = 1;
                break;
            }
            auto pressed = Clock::now();
            std::this_thread::sleep_for(10ms);
            auto releasing = Clock::now();
            (void)post_chord_up(Chord::paste);
            auto released = Clock::now();
            if (i < 5) continue;  // warming up
            downs.push_back(ms(pressed - began));
            ups.push_back(ms(released - releasing));
        }
        if (downs.empty()) break;
        std::string name;
        for (std::size_t i = 1; i < layout.size(); ++i) name += (i > 1 ? " " : "") + layout[i];
        auto down = figures_of(downs), up = figures_of(ups);
        std::printf("%-22s %10.2f %7.2f %8.2f %10.2f %7.2f %8.2f\n", name.c_str(), down.median, down.p95, down.max,
                    up.median, up.p95, up.max);
    }
    kill(entry, SIGTERM);
    waitpid(entry, nullptr, 0);
    return status;
}
