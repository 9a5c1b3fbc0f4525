// Which key route real applications paste for under each layout, and when
// they ask for the text compared with their answer to a ping sent after the
// chord: an application that takes the first route must ask before the
// second goes out (its answer plus the grace), or it would paste twice. Run in
// a test desktop inside a private network (the browsers get no network):
//   <build>/bench/paste_routes_run [rounds] [application ...]
#include <gtk/gtk.h>

#include <X11/XKBlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/keystrokes.h"
#include "platform/pasteboard.h"
#include "platform/system_events.h"

extern char** environ;

namespace {
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

pid_t spawn(std::vector<std::string> argv) {
    std::vector<char*> args;
    for (auto& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    pid_t pid = -1;
    return posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) == 0 ? pid : -1;
}

bool run(std::vector<std::string> argv) {
    pid_t pid = spawn(std::move(argv));
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct Application {
    std::string name;
    std::vector<std::string> argv;
    std::string window_class;
    std::chrono::milliseconds settle = 1500ms;  // its own start-up work after its window is in front
};

std::vector<Application> applications(const fs::path& folder) {
    const fs::path page = folder / "page.html";
    std::ofstream(page) << "<!doctype html><title>Paste target</title><textarea autofocus rows=20 cols=80></textarea>";
    const std::string url = "file://" + page.string();
    std::vector<std::string> chromium = {"chromium", "--user-data-dir=" + (folder / "chromium").string(),
                                         "--no-first-run", "--disable-background-networking",
                                         "--disable-component-update", "--disable-sync", "--disable-gpu",
                                         "--password-store=basic"};
    if (geteuid() == 0) chromium.push_back("--no-sandbox");
    chromium.push_back(url);
    fs::create_directories(folder / "firefox");
    std::ofstream(folder / "firefox" / "user.js") << "user_pref(\"browser.shell.checkDefaultBrowser\", false);\n"
                                                     "user_pref(\"network.offline\", true);\n"
                                                     "user_pref(\"datareporting.policy.dataSubmissionEnabled\", false);\n";
    return {
        {"gedit", {"gedit", "--standalone", "--new-window"}, "Gedit"},
        {"chromium", chromium, "Chromium"},
        {"firefox", {"firefox-esr", "--profile", (folder / "firefox").string(), "--no-remote", "--new-instance", url},
         "firefox-esr"},
        {"emacs", {"emacs", "-Q", "--eval", "(cua-mode 1)"}, "Emacs"},
        {"writer", {"soffice", "--writer", "--norestore", "-env:UserInstallation=file://" + (folder / "lo").string()},
         "libreoffice-writer", 8000ms},
    };
}

bool in_front(const std::string& window_class) {
    for (auto deadline = Clock::now() + 40s; Clock::now() < deadline; std::this_thread::sleep_for(200ms)) {
        if (front_window().value_or(FrontWindow{}).identifier == window_class &&
            wait_until_keys_read(200ms) == KeysRead::read)
            return true;
        (void)activate_app(window_class);
    }
    return false;
}

void lock_group(int group) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return;
    XkbLockGroup(display, XkbUseCoreKbd, static_cast<unsigned int>(group));
    XSync(display, False);
    XCloseDisplay(display);
}

struct Layout {
    std::string name;
    std::vector<std::string> setxkbmap;
    int group;
};

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Trial {
    bool taken;
    double read_ms;   // chord released to the ping's answer
    double taken_ms;  // chord released to the text handed out
};

Trial paste_once(ChordRoute route) {
    const Selection pasted[] = {Selection::clipboard};
    const auto requests_before_write = pasteboard_hand_out_mark(pasted).requests;
    (void)pasteboard_write_text("x");
    std::this_thread::sleep_for(40ms);
    const HandOutMark mark = pasteboard_hand_out_mark(pasted);
    if (getenv("SHOW_EARLY")) {
        HandOutMark early = mark;
        early.requests = requests_before_write;
        std::printf("asked before the chord: %d\n", pasteboard_wait_taken(early, Clock::now()));
    }
    if (!post_chord_down(Chord::paste, route)) return {false, -1, -1};
    std::this_thread::sleep_for(10ms);
    (void)post_chord_up(Chord::paste);
    const auto sent = Clock::now();
    const bool read = wait_until_keys_read(1000ms) == KeysRead::read;
    const auto read_at = Clock::now();
    const bool taken = pasteboard_wait_taken(mark, sent + 1000ms);
    const auto taken_at = Clock::now();
    return {taken, read ? ms(read_at - sent) : -1, taken ? ms(taken_at - sent) : -1};
}

int measure(int rounds, const std::vector<std::string>& only) {
    const fs::path folder = fs::temp_directory_path() / ("paste-routes-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const std::vector<Layout> layouts = {{"us", {"setxkbmap", "us"}, 0},
                                         {"dvorak", {"setxkbmap", "us", "-variant", "dvorak"}, 0},
                                         {"ru", {"setxkbmap", "ru"}, 0},
                                         {"us,ru on ru", {"setxkbmap", "us,ru"}, 1}};
    std::printf("%-9s %-12s %-7s %6s %22s %30s\n", "app", "layout", "route", "taken", "read ms (min med max)",
                "handed out - read ms (min med max)");
    for (const auto& app : applications(folder)) {
        if (!only.empty() && std::find(only.begin(), only.end(), app.name) == only.end()) continue;
        run({"setxkbmap", "us"});
        pid_t pid = spawn(app.argv);
        if (pid < 0 || !in_front(app.window_class)) {
            std::printf("%-9s did not come to the front\n", app.name.c_str());
            if (pid > 0) kill(pid, SIGTERM);
            continue;
        }
        std::this_thread::sleep_for(app.settle);
        for (const auto& layout : layouts) {
            run(layout.setxkbmap);
            lock_group(layout.group);
            std::this_thread::sleep_for(600ms);  // the application reloads its keymap
            for (ChordRoute route : chord_routes(Chord::paste)) {
                std::vector<double> reads, gaps;
                int taken = 0;
                for (int i = 0; i < rounds; ++i) {
                    const Trial trial = paste_once(route);
                    if (trial.read_ms >= 0) reads.push_back(trial.read_ms);
                    if (trial.taken) {
                        ++taken;
                        if (trial.read_ms >= 0) gaps.push_back(trial.taken_ms - trial.read_ms);
                    }
                }
                std::sort(reads.begin(), reads.end());
                std::sort(gaps.begin(), gaps.end());
                auto figures = [](const std::vector<double>& v) {
                    char text[64] = "-";
                    if (!v.empty()) std::snprintf(text, sizeof text, "%6.1f %6.1f %6.1f", v.front(), v[v.size() / 2], v.back());
                    return std::string(text);
                };
                std::printf("%-9s %-12s %-7s %3d/%-2d %22s %30s\n", app.name.c_str(), layout.name.c_str(),
                            route == ChordRoute::letter ? "letter" : "place", taken, rounds, figures(reads).c_str(),
                            figures(gaps).c_str());
                std::fflush(stdout);
            }
        }
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    run({"setxkbmap", "us"});
    fs::remove_all(folder);
    return 0;
}
}  // namespace

int main(int argc, char** argv) {
    if (!gtk_init_check(nullptr, nullptr)) {
        std::fprintf(stderr, "no display: run inside the test desktop\n");
        return 1;
    }
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 10;
    setenv("SAL_USE_VCLPLUGIN", "gtk3", 1);  // Writer's GTK front end, as users have it
    std::vector<std::string> only(argv + std::min(argc, 2), argv + argc);
    int status = 0;
    // The clipboard is served from the main loop, as in the program.
    std::thread trials([&] {
        status = measure(rounds, only);
        g_idle_add([](gpointer) -> gboolean { gtk_main_quit(); return G_SOURCE_REMOVE; }, nullptr);
    });
    gtk_main();
    trials.join();
    return status;
}
