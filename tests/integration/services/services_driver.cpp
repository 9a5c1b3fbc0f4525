// Runs one service operation in a process of its own, the way the program
// does, for the desktop tests: warn | detect | kill | notify BODY |
// open URL... | quit BUNDLE_ID | activity | restart [REPLACEMENT] |
// autostart. Started without a command (as the autostart entry starts it), it
// writes its own path to the file named by DRIVER_MARK.
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <iostream>
#include <unistd.h>

#include "core/fake/recording_desktop_app.h"
#include "desktop/services/autostart.h"
#include "desktop/services/process_control.h"
#include "desktop/services/running_executable.h"
#include "desktop/services/url_opener.h"
#include "platform/activity.h"
#include "platform/app_quit.h"
#include "shell/atomic_file.h"
#include "shell/conflicts.h"

namespace {

// Children of this process that ended and were not collected.
int zombie_children() {
    int zombies = 0;
    DIR* proc = opendir("/proc");
    while (dirent* entry = readdir(proc)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
        auto stat = read_whole_file(std::string("/proc/") + entry->d_name + "/stat");
        if (!stat) continue;
        auto after_name = stat->rfind(')');
        char state = 0;
        int parent = 0;
        if (after_name != std::string::npos && std::sscanf(stat->c_str() + after_name + 1, " %c %d", &state, &parent) == 2 &&
            state == 'Z' && parent == getpid())
            ++zombies;
    }
    closedir(proc);
    return zombies;
}

int restart(int argc, char** argv) {
    std::cout << "run " << getpid();
    for (int i = 0; i < argc; ++i) std::cout << ' ' << argv[i];
    std::cout << std::endl;
    if (std::getenv("DRIVER_RESTARTED")) return 0;
    setenv("DRIVER_RESTARTED", "1", 1);
    // A replacement stands for an update installed while the program runs.
    if (argc > 2) std::filesystem::rename(argv[2], running_executable_path().value());
    auto restarted = restart_process();
    std::cout << "restart failed: " << restarted.error() << std::endl;
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        const char* mark = std::getenv("DRIVER_MARK");
        if (!mark) return 2;
        return write_file_atomically(mark, running_executable_path().value().string()) ? 0 : 1;
    }
    std::string command = argv[1];
    if (command == "warn") {
        auto app = std::make_shared<RecordingDesktopApp>();
        warn_about_conflicting_apps(AppHandle{app});
        for (const auto& event : app->events()) std::cout << event.name << ' ' << event.payload.dump() << '\n';
        return 0;
    }
    if (command == "detect") {
        std::cout << detect_conflicting_apps().dump() << std::endl;
        return 0;
    }
    if (command == "kill") {
        std::cout << kill_conflicting_apps().dump() << std::endl;
        return 0;
    }
    if (command == "notify" && argc == 3) {
        auto shown = show_notification(AppHandle{}, argv[2]);
        std::cout << (shown ? std::string("shown") : shown.error()) << std::endl;
        return shown ? 0 : 1;
    }
    if (command == "open") {
        int failures = 0;
        for (int i = 2; i < argc; ++i) {
            auto opened = open_url(argv[i]);
            std::cout << argv[i] << ' ' << (opened ? std::string("opened") : opened.error()) << std::endl;
            failures += !opened;
        }
        // The test answers once the handler has run; only then can a
        // forgotten child show up as a zombie.
        std::string line;
        std::getline(std::cin, line);
        std::cout << "zombies " << zombie_children() << std::endl;
        return failures;
    }
    if (command == "quit" && argc == 3) {
        auto asked = request_app_quit(argv[2]);
        if (!asked) std::cout << asked.error() << std::endl;
        return asked ? 0 : 1;
    }
    if (command == "activity") {
        auto activity = begin_process_activity(0xFF00FFFFFFULL, "Global shortcut listening and voice recording");
        std::cout << activity.held_by << std::endl;
        // Held until the test lets the process end.
        std::string line;
        std::getline(std::cin, line);
        return 0;
    }
    if (command == "restart") return restart(argc, argv);
    if (command == "autostart") {
        auto enabled = enable_autostart();
        if (!enabled) std::cout << enabled.error() << std::endl;
        std::cout << autostart_entry_path().string() << std::endl;
        return enabled && is_autostart_enabled().value_or(false) ? 0 : 1;
    }
    return 2;
}
