// Plays one cue through the real sound layer, then reports whether the ended
// player process was collected: exit status 0 when it was, 2 when a zombie
// stayed behind or no player came, 3 when the cue was refused.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

#include "platform/sounds.h"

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
    if (!play_cue_sound(argv[1])) return 3;
    // The player is started in the background: first it appears, then it goes.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    bool appeared = false;
    for (;;) {
        auto now = children_of_this_process();
        appeared = appeared || now.running + now.zombies > 0;
        if (appeared && now.running + now.zombies == 0) return 0;
        if (std::chrono::steady_clock::now() > deadline) {
            std::fprintf(stderr, "player %s: %d running, %d zombie\n", appeared ? "not collected" : "never started",
                         now.running, now.zombies);
            return 2;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(appeared ? 20 : 1));
    }
}
