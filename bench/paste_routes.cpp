// Which key route real applications paste and copy for under each layout,
// and when they answer compared with their answer to a ping sent after the
// chord:
// - paste: an application that takes the first route must ask for the text
//   before the second goes out (its answer plus the grace), or it would paste
//   twice;
// - paste, busy: the same with the application stopped past the take limit
//   while the chord goes out, as a busy one is, and let go on: the second route
//   follows such a window once it has answered;
// - copy: how long after its answer the copied text is on the clipboard; a
//   second copy chord before that cancels the copy in Emacs's cua-mode.
// --busy N runs the applications on one CPU beside N busy loops. Run in a
// test desktop inside a private network (the browsers get no network):
//   <build>/bench/paste_routes_run [rounds] [--busy N] [application ...]
#include <gtk/gtk.h>

#include <X11/Xatom.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/keystrokes.h"
#include "platform/linux/xlib_input.h"
#include "platform/pasteboard.h"
#include "platform/system_events.h"
#include "../tests/support/keyboard_group.h"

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

struct Layout {
    std::string name;
    std::vector<std::string> setxkbmap;
    int group;
};

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Trial {
    bool taken;       // the text was asked for (a paste) or put on the clipboard (a copy)
    double read_ms;   // chord released (or the application let go on) to the ping's answer
    double taken_ms;  // the same to the text handed out or copied
};

// The process whose window has the focus, as the window says.
pid_t focused_process() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return -1;
    auto cardinal = [display](Window window, const char* name) -> long {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, left = 0;
        unsigned char* data = nullptr;
        long value = 0;
        if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1, False, AnyPropertyType,
                               &type, &format, &count, &left, &data) == Success && data && count == 1)
            value = *reinterpret_cast<long*>(data);
        if (data) XFree(data);
        return value;
    };
    const long window = cardinal(DefaultRootWindow(display), "_NET_ACTIVE_WINDOW");
    const long pid = window ? cardinal(static_cast<Window>(window), "_NET_WM_PID") : 0;
    XCloseDisplay(display);
    return pid > 0 ? static_cast<pid_t>(pid) : -1;
}

// Sends the chord by `route`, with the process `stopped` (when there is one)
// stopped from before the chord until `busy` after it; returns when the chord
// went out, or when the process was let go on.
Clock::time_point send(Chord chord, ChordRoute route, std::chrono::milliseconds hold, pid_t stopped,
                       std::chrono::milliseconds busy) {
    Clock::time_point let_go = Clock::now();
    std::thread resume;
    if (stopped > 0) {
        kill(stopped, SIGSTOP);
        // From another thread: the key-up of a lent letter waits for the application to read the chord.
        resume = std::thread([stopped, busy, &let_go] {
            std::this_thread::sleep_for(busy);
            let_go = Clock::now();
            kill(stopped, SIGCONT);
        });
    }
    if (post_chord_down(chord, route)) {
        std::this_thread::sleep_for(hold);
        (void)post_chord_up(chord);
    }
    if (!resume.joinable()) return Clock::now();
    resume.join();
    return let_go;
}

Trial paste_once(ChordRoute route, pid_t stopped = -1) {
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
    // Past the 700 ms the program gives a window to ask for the text.
    const auto sent = send(Chord::paste, route, 10ms, stopped, 800ms);
    const bool read = wait_until_keys_read(1000ms) == KeysRead::read;
    const auto read_at = Clock::now();
    const bool taken = pasteboard_wait_taken(mark, sent + 1000ms);
    const auto taken_at = Clock::now();
    return {taken, read ? ms(read_at - sent) : -1, taken ? ms(taken_at - sent) : -1};
}

void press(KeySym key, bool down) {
    InputDisplay input;
    (void)send_key(input.get(), key, "", down);
    XSync(input.get(), False);
}

// Selects the line the caret is on: Home, then Shift+End, which every one of
// these applications takes for that (Emacs's cua-mode too).
void select_line() {
    press(XK_Home, true);
    press(XK_Home, false);
    press(XK_Shift_L, true);
    press(XK_End, true);
    press(XK_End, false);
    press(XK_Shift_L, false);
    (void)wait_until_keys_read(1000ms);
    std::this_thread::sleep_for(100ms);  // an application that acts on the keys after reading them
}

std::optional<std::string> copied_text() {
    auto text = pasteboard_read_text();
    if (!text || !*text || (*text)->empty()) return std::nullopt;
    return **text;
}

Trial copy_once(ChordRoute route) {
    select_line();
    (void)pasteboard_write_text("");
    const auto sent = send(Chord::copy, route, 20ms, -1, 0ms);
    const bool read = wait_until_keys_read(1000ms) == KeysRead::read;
    const auto read_at = Clock::now();
    bool copied = false;
    while (!(copied = copied_text().has_value()) && Clock::now() < sent + 1500ms) std::this_thread::sleep_for(5ms);
    const auto copied_at = Clock::now();
    // cua-mode is left waiting for nothing more, whatever came.
    std::this_thread::sleep_for(300ms);
    return {copied, read ? ms(read_at - sent) : -1, copied ? ms(copied_at - sent) : -1};
}

std::string figures(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    char text[64] = "-";
    if (!v.empty()) std::snprintf(text, sizeof text, "%6.1f %6.1f %6.1f", v.front(), v[v.size() / 2], v.back());
    return text;
}

void report(const std::string& app, const std::string& layout, ChordRoute route, const char* trial, int rounds,
            const std::function<Trial()>& once) {
    std::vector<double> reads, gaps;
    int taken = 0;
    for (int i = 0; i < rounds; ++i) {
        const Trial t = once();
        if (t.read_ms >= 0) reads.push_back(t.read_ms);
        if (t.taken) {
            ++taken;
            if (t.read_ms >= 0) gaps.push_back(t.taken_ms - t.read_ms);
        }
    }
    std::printf("%-9s %-12s %-7s %-11s %3d/%-2d %22s %30s\n", app.c_str(), layout.c_str(),
                route == ChordRoute::letter ? "letter" : "place", trial, taken, rounds, figures(reads).c_str(),
                figures(gaps).c_str());
    std::fflush(stdout);
}

// N busy loops on `cpu`, each its own process; stopped with `stop_all`.
std::vector<pid_t> busy_loops(int count, const std::string& cpu) {
    std::vector<pid_t> loops;
    for (int i = 0; i < count; ++i) loops.push_back(spawn({"taskset", "-c", cpu, "sh", "-c", "while :; do :; done"}));
    return loops;
}

void stop_all(const std::vector<pid_t>& pids) {
    for (pid_t pid : pids) {
        if (pid <= 0) continue;
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
}

int measure(int rounds, int busy, const std::vector<std::string>& only) {
    const fs::path folder = fs::temp_directory_path() / ("paste-routes-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const std::vector<Layout> layouts = {{"us", {"setxkbmap", "us"}, 0},
                                         {"dvorak", {"setxkbmap", "us", "-variant", "dvorak"}, 0},
                                         {"ru", {"setxkbmap", "ru"}, 0},
                                         {"us,ru on ru", {"setxkbmap", "us,ru"}, 1}};
    cpu_set_t allowed;
    sched_getaffinity(0, sizeof allowed, &allowed);
    int first_cpu = 0;
    while (first_cpu < CPU_SETSIZE && !CPU_ISSET(first_cpu, &allowed)) ++first_cpu;
    const std::string cpu = std::to_string(first_cpu);
    std::printf("%d busy loops beside the application\n", busy);
    std::printf("%-9s %-12s %-7s %-11s %6s %22s %30s\n", "app", "layout", "route", "trial", "taken",
                "read ms (min med max)", "handed out/copied - read ms");
    for (const auto& app : applications(folder)) {
        if (!only.empty() && std::find(only.begin(), only.end(), app.name) == only.end()) continue;
        run({"setxkbmap", "us"});
        std::vector<std::string> argv = app.argv;
        if (busy > 0) argv.insert(argv.begin(), {"taskset", "-c", cpu});
        pid_t pid = spawn(argv);
        if (pid < 0 || !in_front(app.window_class)) {
            std::printf("%-9s did not come to the front\n", app.name.c_str());
            if (pid > 0) kill(pid, SIGTERM);
            continue;
        }
        std::this_thread::sleep_for(app.settle);
        const pid_t window_process = focused_process();
        const std::vector<pid_t> loops = busy_loops(busy, cpu);
        for (const auto& layout : layouts) {
            run(layout.setxkbmap);
            lock_keyboard_group(layout.group);
            std::this_thread::sleep_for(600ms);  // the application reloads its keymap
            for (ChordRoute route : chord_routes(Chord::paste)) {
                report(app.name, layout.name, route, "paste", rounds, [route] { return paste_once(route); });
                report(app.name, layout.name, route, "paste, busy", rounds,
                       [route, window_process] { return paste_once(route, window_process); });
            }
            for (ChordRoute route : chord_routes(Chord::copy)) {
                report(app.name, layout.name, route, "copy", rounds, [route] { return copy_once(route); });
            }
        }
        stop_all(loops);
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
    int busy = 0;
    if (only.size() >= 2 && only[0] == "--busy") {
        busy = std::atoi(only[1].c_str());
        only.erase(only.begin(), only.begin() + 2);
    }
    int status = 0;
    // The clipboard is served from the main loop, as in the program.
    std::thread trials([&] {
        status = measure(rounds, busy, only);
        g_idle_add([](gpointer) -> gboolean { gtk_main_quit(); return G_SOURCE_REMOVE; }, nullptr);
    });
    gtk_main();
    trials.join();
    return status;
}
