// Plays one cue through the real sound layer, then reports whether the ended
// player process was collected: exit status 0 when it was, 2 when a zombie
// stayed behind, 3 when no player was started.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

#include "engine/sound_cues.h"

namespace {
struct Children {
    int running = 0;
    int zombies = 0;
};

// Our children as /proc lists them; field 4 of stat is the parent, field 3
// the state.
Children children_of_this_process() {
    Children found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string text;
        if (!stat || !std::getline(stat, text)) continue;
        auto after_name = text.rfind(')');
        if (after_name == std::string::npos) continue;
        std::istringstream fields(text.substr(after_name + 2));
        char state = 0;
        pid_t parent = 0;
        fields >> state >> parent;
        if (parent != getpid()) continue;
        (state == 'Z' ? found.zombies : found.running)++;
    }
    return found;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 64;
    play_sound(argv[1]);
    auto started = children_of_this_process();
    if (started.running + started.zombies == 0) return 3;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        auto now = children_of_this_process();
        if (now.running + now.zombies == 0) return 0;
        if (std::chrono::steady_clock::now() > deadline) {
            std::fprintf(stderr, "player not collected: %d running, %d zombie\n", now.running, now.zombies);
            return 2;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}
