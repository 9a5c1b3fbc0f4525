// Pasting, copying, the front application and key presses against real
// windows under a real window manager.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <thread>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include "engine/app_context.h"
#include "engine/injection.h"
#include "engine/paste_target.h"
#include "entry_window_process.h"
#include "platform/pasteboard.h"
#include "platform/permissions.h"
#include "platform/settings_panes.h"
#include "platform/system_events.h"
#include "../../support/keyboard_group.h"
#include "../../support/process_state_reset.h"

extern char** environ;

namespace {
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Polls `condition` until it holds or `limit` passes; for state that only
// the X server or another process can change.
template <typename Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = 5s) {
    auto deadline = Clock::now() + limit;
    while (!condition()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

bool front_is(const std::string& identifier) {
    return eventually([&] { return front_window().value_or(FrontWindow{}).identifier == identifier; });
}

std::uint64_t front_window_id() { return front_window().value_or(FrontWindow{}).id; }

// A terminal emulator whose shell printed a line and then became `cat`,
// which writes what it is typed into a file as it comes (no line editing,
// no echo). Ctrl+C would interrupt it; Ctrl+V would reach it as a ^V.
class TerminalRunningCat {
public:
    explicit TerminalRunningCat(const std::string& program) {
        static int made = 0;
        folder_ = std::filesystem::temp_directory_path() /
                  ("terminal-" + std::to_string(getpid()) + "-" + std::to_string(++made));
        std::filesystem::create_directories(folder_);
        const std::string script = "printf 'select this line\\n'; stty -icanon -echo; echo $$ > '" +
                                   (folder_ / "cat-pid").string() + "'; exec cat > '" +
                                   (folder_ / "received").string() + "'";
        std::vector<std::string> argv;
        if (program == "xterm") {
            argv = {"xterm", "-title", "Terminal", "-e", "sh", "-c", script};
        } else {
            argv = {program, "--disable-server", "--hide-menubar", "--hide-toolbar", "--hide-scrollbar",
                    "--title", "Terminal", "-x", "sh", "-c", script};
        }
        std::vector<char*> args;
        for (auto& arg : argv) args.push_back(arg.data());
        args.push_back(nullptr);
        if (posix_spawnp(&pid_, args[0], nullptr, nullptr, args.data(), environ) != 0) pid_ = -1;
    }

    ~TerminalRunningCat() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        std::filesystem::remove_all(folder_);
    }

    TerminalRunningCat(const TerminalRunningCat&) = delete;
    TerminalRunningCat& operator=(const TerminalRunningCat&) = delete;

    bool cat_running() const {
        std::ifstream pid_file(folder_ / "cat-pid");
        std::string pid;
        if (!std::getline(pid_file, pid) || pid.empty()) return false;
        std::ifstream comm("/proc/" + pid + "/comm");
        std::string name;
        return std::getline(comm, name) && name == "cat";
    }

    std::string received() const {
        std::ifstream in(folder_ / "received", std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    pid_t pid_ = -1;
    std::filesystem::path folder_;
};

struct TerminalKind {
    const char* program;
    const char* window_class;
};

// xterm, and one built on VTE, the widget of most GTK terminals.
constexpr TerminalKind TERMINALS[] = {{"xterm", "XTerm"}, {"xfce4-terminal", "Xfce4-terminal"}};

bool bring_to_front(const std::string& identifier) {
    return eventually([&] {
        if (front_window().value_or(FrontWindow{}).identifier == identifier) return true;
        (void)activate_app(identifier);
        std::this_thread::sleep_for(100ms);
        return false;
    }, 10s);
}

// Once the terminal's program runs and its window is in front.
bool ready_in_front(const TerminalRunningCat& terminal, const TerminalKind& kind) {
    return eventually([&] { return terminal.cat_running(); }, 10s) && bring_to_front(kind.window_class);
}

class DesktopInjection : public ::testing::Test {
protected:
    void SetUp() override {
        reset_process_state();
        entry = std::make_unique<EntryWindowProcess>("EntryWindow", "Quarterly Document — draft");
        ASSERT_TRUE(entry->wait_for("ready"));
        ASSERT_TRUE(bring_to_front("EntryWindow"));
    }

    std::unique_ptr<EntryWindowProcess> entry;
};

TEST_F(DesktopInjection, PastesIntoTheFocusedEntryAndPutsTheClipboardBack) {
    ASSERT_TRUE(pasteboard_write_text("earlier clip").has_value());
    ASSERT_EQ(entry->clipboard_as_seen(), "clip earlier clip");

    ASSERT_TRUE(inject_text("Hello from dictation ✓").has_value());
    auto pasted_at = Clock::now();
    EXPECT_TRUE(entry->wait_for("text Hello from dictation ✓"));
    EXPECT_EQ(entry->clipboard_as_seen(), "clip Hello from dictation ✓");

    EXPECT_TRUE(eventually([&] { return entry->clipboard_as_seen() == "clip earlier clip"; }, 3s));
    EXPECT_GE(Clock::now() - pasted_at, 700ms);
}

// A held Shift would turn the chord into Ctrl+Shift+V, which an entry does
// not take as a paste.
TEST_F(DesktopInjection, PastesWhileTheUserStillHoldsShift) {
    ASSERT_TRUE(pasteboard_write_text("before shift").has_value());
    ASSERT_EQ(run_program({"xdotool", "keydown", "shift"}), 0);
    auto pasted = inject_text("shift was held");
    run_program({"xdotool", "keyup", "shift"});
    ASSERT_TRUE(pasted.has_value());
    EXPECT_TRUE(entry->wait_for("text shift was held"));
    EXPECT_TRUE(eventually([&] { return entry->clipboard_as_seen() == "clip before shift"; }, 3s));
}

TEST_F(DesktopInjection, ClipboardWithoutTextKeepsThePastedText) {
    entry->send("clip-image");
    ASSERT_TRUE(entry->wait_for("ok"));
    ASSERT_EQ(entry->clipboard_as_seen(), "clip-none");

    ASSERT_TRUE(inject_text("stays on the clipboard").has_value());
    EXPECT_TRUE(entry->wait_for("text stays on the clipboard"));
    std::this_thread::sleep_for(1200ms);  // past the 800 ms restore
    EXPECT_EQ(entry->clipboard_as_seen(), "clip stays on the clipboard");
}

struct AfterOurWrite {
    const char* name;
    Selection selection;
    std::vector<std::string> entry_commands;  // what the entry window does after our write
    bool copy_keys;                            // then the user presses Ctrl+C in it
    bool still_our_write;
};

// Whether a selection still holds our write is told by its owner, not by its
// text: the entry window copying the very text we wrote has taken it.
TEST_F(DesktopInjection, OurOwnWriteIsToldFromAnotherApplicationsByItsOwner) {
    const AfterOurWrite cases[] = {
        {"nothing", Selection::clipboard, {}, false, true},
        {"an image copied", Selection::clipboard, {"clip-image"}, false, false},
        {"the same text copied", Selection::clipboard, {"set ours", "select 0 4"}, true, false},
        {"the same text selected", Selection::primary, {"set ours", "select 0 4"}, false, false},
        {"text selected in the clipboard's stead", Selection::clipboard, {"set ours", "select 0 4"}, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        entry->send("select 0 0");
        ASSERT_TRUE(entry->wait_for("ok"));
        ASSERT_TRUE(pasteboard_write_text("ours", c.selection).has_value());
        for (const auto& command : c.entry_commands) {
            entry->send(command);
            ASSERT_TRUE(entry->wait_for("ok"));
        }
        if (c.copy_keys) {
            ASSERT_EQ(run_program({"xdotool", "key", "--clearmodifiers", "ctrl+c"}), 0);
        }
        // Answers once the entry has handled every event sent to it until now.
        entry->send("sync");
        ASSERT_TRUE(entry->wait_for("ok"));
        const auto held = pasteboard_read_text(c.selection);
        ASSERT_TRUE(held.has_value()) << held.error();

        auto written = pasteboard_write_text_if_own("given back", c.selection);

        ASSERT_TRUE(written.has_value()) << written.error();
        EXPECT_EQ(*written, c.still_our_write);
        EXPECT_EQ(pasteboard_read_text(c.selection).value_or("(error)"),
                  c.still_our_write ? std::optional<std::string>("given back") : *held);
        auto swapped = pasteboard_swap_text("next", c.selection);
        ASSERT_TRUE(swapped.has_value()) << swapped.error();
        EXPECT_EQ(swapped->own_write, c.still_our_write) << "a swap asks the same question";
        EXPECT_EQ(swapped->text, c.still_our_write ? std::optional<std::string>("given back") : *held);
    }
}

TEST_F(DesktopInjection, GetSelectedTextReturnsTheSelectionAndLeavesTheClipboard) {
    entry->send("set hello selected world");
    ASSERT_TRUE(entry->wait_for("ok"));
    entry->send("select 6 14");
    ASSERT_TRUE(entry->wait_for("ok"));
    ASSERT_TRUE(pasteboard_write_text("user clip").has_value());

    auto selection = get_selected_text();

    ASSERT_TRUE(selection.has_value()) << selection.error();
    EXPECT_EQ(*selection, "selected");
    EXPECT_EQ(entry->clipboard_as_seen(), "clip user clip");
}

TEST_F(DesktopInjection, GetSelectedTextWithNothingSelectedIsNone) {
    entry->send("set nothing chosen");
    ASSERT_TRUE(entry->wait_for("ok"));
    entry->send("select 3 3");
    ASSERT_TRUE(entry->wait_for("ok"));
    ASSERT_TRUE(pasteboard_write_text("user clip").has_value());

    auto selection = get_selected_text();

    ASSERT_TRUE(selection.has_value()) << selection.error();
    EXPECT_EQ(*selection, std::nullopt);
    EXPECT_EQ(entry->clipboard_as_seen(), "clip user clip");
    // The watch for a copy the entry publishes late ends 0.7 s after its
    // answer, and leaves the user's text alone when none came.
    std::this_thread::sleep_for(900ms);
    EXPECT_EQ(entry->clipboard_as_seen(), "clip user clip");
}

TEST_F(DesktopInjection, TheTargetIsTheWindowInFrontItselfWithItsClass) {
    const PasteTarget target = window_in_front();
    EXPECT_EQ(target.window, front_window_id());
    EXPECT_EQ(target.identifier, "EntryWindow");
}

// A second window of the same program kept above the others (a
// picture-in-picture window) is that program's top window; the text belongs
// to the window that was in front when the recording started.
TEST_F(DesktopInjection, BringingBackTheTargetFocusesThatWindowNotAnotherOfItsProgram) {
    const PasteTarget target = window_in_front();
    ASSERT_EQ(target.identifier, "EntryWindow");
    EntryWindowProcess above("EntryWindow", "Picture in picture", {"--above"});
    ASSERT_TRUE(above.wait_for("ready"));
    EntryWindowProcess other("OtherWindow", "Something else");
    ASSERT_TRUE(other.wait_for("ready"));
    ASSERT_TRUE(front_is("OtherWindow"));
    entry->forget_lines();

    EXPECT_EQ(bring_back(target), TargetReady::focused);

    EXPECT_TRUE(entry->wait_for("focused"));
    EXPECT_EQ(front_window_id(), target.window);
    // The paste after a refocus lands in the window that was brought back.
    ASSERT_TRUE(pasteboard_write_text("before refocus").has_value());
    ASSERT_TRUE(inject_text("back again").has_value());
    EXPECT_TRUE(entry->wait_for("text back again"));
    EXPECT_FALSE(above.wait_for("text back again", 300ms));
    EXPECT_TRUE(eventually([&] { return entry->clipboard_as_seen() == "clip before refocus"; }, 3s));
}

// Another window of its program is not where the user dictated to.
TEST_F(DesktopInjection, ATargetClosedIsGoneAndNoOtherWindowOfItsProgramIsBroughtUp) {
    const PasteTarget target = window_in_front();
    EntryWindowProcess sibling("EntryWindow", "Another window of the program");
    ASSERT_TRUE(sibling.wait_for("ready"));
    EntryWindowProcess other("OtherWindow", "Something else");
    ASSERT_TRUE(other.wait_for("ready"));
    entry.reset();
    ASSERT_TRUE(front_is("OtherWindow"));
    sibling.forget_lines();

    EXPECT_EQ(bring_back(target), TargetReady::gone);

    EXPECT_FALSE(sibling.wait_for("focused", 300ms));
    EXPECT_TRUE(front_is("OtherWindow"));
}

TEST_F(DesktopInjection, TerminalsGetTheTextThroughTheirOwnPasteAndTheirProgramGoesOn) {
    for (const auto& kind : TERMINALS) {
        SCOPED_TRACE(kind.program);
        TerminalRunningCat terminal(kind.program);
        ASSERT_TRUE(ready_in_front(terminal, kind));
        ASSERT_TRUE(front_window_is_terminal());
        ASSERT_TRUE(pasteboard_write_text("earlier clip").has_value());

        ASSERT_TRUE(inject_text("dictated into the terminal").has_value());

        EXPECT_TRUE(eventually([&] { return terminal.received() == "dictated into the terminal"; }))
            << terminal.received();
        EXPECT_TRUE(eventually([&] { return pasteboard_read_text().value_or("") == "earlier clip"; }, 3s));
        EXPECT_TRUE(terminal.cat_running());
    }
}

// Command mode reads the selection before and after the instruction: in a
// terminal no keystroke is sent for it (Ctrl+C interrupts the program there,
// and xterm turns Ctrl+Shift+C into the same interrupt).
TEST_F(DesktopInjection, TheSelectionOfATerminalIsReadWithoutInterruptingItsProgram) {
    for (const auto& kind : TERMINALS) {
        SCOPED_TRACE(kind.program);
        TerminalRunningCat terminal(kind.program);
        ASSERT_TRUE(ready_in_front(terminal, kind));
        // A double click on the first word of the printed line selects it.
        ASSERT_EQ(run_program({"xdotool", "mousemove", "--window", std::to_string(front_window_id()), "12", "9",
                               "click", "--repeat", "2", "--delay", "60", "1"}),
                  0);
        ASSERT_TRUE(eventually([&] { return pasteboard_read_text(Selection::primary).value_or("") == "select"; }));
        ASSERT_TRUE(pasteboard_write_text("user clip").has_value());

        auto selection = get_selected_text();

        ASSERT_TRUE(selection.has_value()) << selection.error();
        EXPECT_EQ(*selection, "select");
        EXPECT_EQ(pasteboard_read_text().value_or(""), "user clip");
        ASSERT_TRUE(inject_text(" and more").has_value());
        EXPECT_TRUE(eventually([&] { return terminal.received() == " and more"; })) << terminal.received();
        EXPECT_TRUE(terminal.cat_running());
        // The selection comes back as the clipboard does.
        EXPECT_TRUE(eventually([&] { return pasteboard_read_text(Selection::primary).value_or("") == "select"; }, 3s));
    }
}

// The server's whole keyboard mapping (keys, types, actions, modifiers), as xkbcomp writes it out.
std::string keyboard_mapping() {
    static int taken = 0;
    auto path = std::filesystem::temp_directory_path() /
                ("keymap-" + std::to_string(getpid()) + "-" + std::to_string(++taken) + ".xkb");
    if (run_program({"xkbcomp", "-w", "0", "-xkb", std::getenv("DISPLAY"), path.string()}) != 0) return "(not read)";
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    std::filesystem::remove(path);
    return text.str();
}

// Keys that make nothing in any group: the ones a chord may be lent.
std::vector<int> unmapped_keys() {
    std::vector<int> keys;
    Display* display = XOpenDisplay(nullptr);
    if (!display) return keys;
    if (XkbDescPtr map = XkbGetMap(display, XkbKeySymsMask, XkbUseCoreKbd)) {
        for (int key = map->min_key_code; key <= map->max_key_code; ++key) {
            if (XkbKeyNumGroups(map, key) == 0) keys.push_back(key);
        }
        XkbFreeKeyboard(map, 0, True);
    }
    XCloseDisplay(display);
    return keys;
}

// Puts the layout of the other tests back, however a test ends.
struct UsLayoutAfterwards {
    ~UsLayoutAfterwards() { run_program({"setxkbmap", "us"}); }
};

struct Layout {
    std::vector<std::string> setxkbmap;
    int active_group;
    std::string probe;     // what the entry must read key 55 as in the first group once it has the layout
    std::string v_key;     // the key that makes "v" in the active group; empty where none does
    std::string c_key;
};

// Switches to the layout and waits until the entry reads its keys with it.
void use_layout(EntryWindowProcess& entry, const Layout& layout) {
    ASSERT_EQ(run_program(layout.setxkbmap), 0);
    lock_keyboard_group(layout.active_group);
    // GTK reloads its keymap on its own time.
    ASSERT_TRUE(eventually([&] {
        entry.forget_lines();
        entry.send("keysym 55");
        return entry.wait_for("keysym " + layout.probe, 500ms);
    }, 10s));
}

std::string name_of(const Layout& layout) {
    std::string name;
    for (std::size_t i = 1; i < layout.setxkbmap.size(); ++i) name += (i > 1 ? " " : "") + layout.setxkbmap[i];
    return name + (layout.active_group ? ", group " + std::to_string(layout.active_group + 1) : "");
}

// Under every layout the chords press keys that the entry reads as Ctrl+V
// and Ctrl+C: where the active group has a key that makes the letter, that
// key (dvorak's v is elsewhere, and that key is right); where none does, a key
// the layout leaves unmapped, lent the letter for the chord. After each chord
// the keyboard mapping is as it was.
TEST_F(DesktopInjection, PastesAndCopiesUnderEveryKeyboardLayout) {
    UsLayoutAfterwards us_again;
    // Each row's probe differs from the row before it, so that waiting for it waits for the new layout.
    const Layout layouts[] = {
        {{"setxkbmap", "us", "-variant", "dvorak"}, 0, "k", "60", "31"},
        {{"setxkbmap", "ru"}, 0, "Cyrillic_em", "", ""},
        {{"setxkbmap", "fr"}, 0, "v", "55", "54"},
        {{"setxkbmap", "gr"}, 0, "Greek_omega", "", ""},
        {{"setxkbmap", "de"}, 0, "v", "55", "54"},
        {{"setxkbmap", "il"}, 0, "hebrew_he", "", ""},  // its V key makes "V" with Shift only
        // The V key makes "v" here, but in the group that is not active.
        // GTK takes the key at V's place there, as it does the Latin letter of another group.
        {{"setxkbmap", "us,ru"}, 1, "v", "55", "54"},
        {{"setxkbmap", "us"}, 0, "v", "55", "54"},
    };
    for (const auto& layout : layouts) {
        const std::string name = name_of(layout);
        SCOPED_TRACE(name);
        use_layout(*entry, layout);
        const std::vector<int> unmapped = unmapped_keys();
        const std::string mapping = keyboard_mapping();
        const auto expect_chord_key = [&](const std::string& expected) {
            EXPECT_TRUE(entry->wait_for("press 37"));
            auto pressed = entry->wait_for_line_starting("press ");
            ASSERT_TRUE(pressed.has_value());
            // Where the key at the letter's place makes another script's letter, it goes first;
            // an entry under ru does not take it, and the lent key follows.
            if (expected.empty() && (*pressed == "55" || *pressed == "54")) {
                EXPECT_TRUE(entry->wait_for("press 37"));
                pressed = entry->wait_for_line_starting("press ");
                ASSERT_TRUE(pressed.has_value());
            }
            if (!expected.empty()) {
                EXPECT_EQ(*pressed, expected);
            } else {
                EXPECT_NE(std::find(unmapped.begin(), unmapped.end(), std::stoi(*pressed)), unmapped.end())
                    << "key " << *pressed << " is one of the layout's own";
            }
        };

        entry->send("set ");
        ASSERT_TRUE(entry->wait_for("ok"));
        ASSERT_TRUE(pasteboard_write_text("user clip").has_value());
        entry->forget_lines();
        auto pasted = inject_text("pasted under " + name);
        ASSERT_TRUE(pasted.has_value()) << pasted.error().text;
        EXPECT_EQ(keyboard_mapping(), mapping);
        expect_chord_key(layout.v_key);
        EXPECT_TRUE(entry->wait_for("text pasted under " + name));
        // The user's text comes back 800 ms later: the copy must not race that restore.
        EXPECT_TRUE(eventually([&] { return entry->clipboard_as_seen() == "clip user clip"; }, 3s));

        entry->send("set copied under " + name);
        ASSERT_TRUE(entry->wait_for("ok"));
        entry->send("select 0 6");
        ASSERT_TRUE(entry->wait_for("ok"));
        entry->forget_lines();
        auto copied = get_selected_text();
        ASSERT_TRUE(copied.has_value()) << copied.error();
        EXPECT_EQ(*copied, "copied");
        EXPECT_EQ(keyboard_mapping(), mapping);
        expect_chord_key(layout.c_key);
        EXPECT_EQ(entry->clipboard_as_seen(), "clip user clip");
    }
}

struct BusyPaste {
    std::expected<void, PasteError> result;
    Clock::duration took;
    bool lent_while_busy;  // the keyboard mapping changed before the entry went on
};

// Pastes `text` while the entry is stopped, as a busy application stops
// reading its events, and lets it go on once the paste has returned.
BusyPaste paste_while_busy(EntryWindowProcess& entry, const std::string& text) {
    const std::string mapping = keyboard_mapping();
    entry.suspend();
    const auto began = Clock::now();
    auto result = inject_text(text);
    BusyPaste paste{std::move(result), Clock::now() - began, keyboard_mapping() != mapping};
    entry.resume();
    return paste;
}

// Under ru the chord by the key's place goes first, and a GTK entry does not
// take it. One that is busy when the paste is sent reads that chord only after
// the limit: the paste is reported not taken and its text stays on the
// clipboard, and once the entry has read the chord without asking for the
// text, the lent letter follows and it pastes. No key is lent while it is busy.
TEST_F(DesktopInjection, ABusyApplicationStillGetsThePasteUnderALayoutWithoutLatinLetters) {
    UsLayoutAfterwards us_again;
    use_layout(*entry, {{"setxkbmap", "ru"}, 0, "Cyrillic_em", "", ""});
    entry->send("set ");
    ASSERT_TRUE(entry->wait_for("ok"));
    const std::string mapping = keyboard_mapping();
    const std::vector<int> unmapped = unmapped_keys();
    entry->forget_lines();

    const BusyPaste paste = paste_while_busy(*entry, "read late");

    ASSERT_FALSE(paste.result.has_value());
    EXPECT_EQ(paste.result.error().kind, PasteFailure::not_taken);
    EXPECT_GE(paste.took, 700ms);
    EXPECT_FALSE(paste.lent_while_busy);
    EXPECT_TRUE(entry->wait_for("press 55")) << "the key at V's place first";
    auto lent = entry->wait_for_line_starting("press ");
    if (lent == "37") lent = entry->wait_for_line_starting("press ");
    ASSERT_TRUE(lent.has_value());
    EXPECT_NE(std::find(unmapped.begin(), unmapped.end(), std::stoi(*lent)), unmapped.end())
        << "key " << *lent << " is one of the layout's own";
    EXPECT_TRUE(entry->wait_for("text read late"));
    EXPECT_TRUE(eventually([&] { return keyboard_mapping() == mapping; }));
    EXPECT_EQ(entry->clipboard_as_seen(), "clip read late");
}

// Under us, on its ru group, a GTK entry takes the chord by the key's place as
// well as the lent letter. Busy when the paste is sent, it asks for the text
// once it reads the first chord, however late: the letter never follows, and
// the text is pasted once.
TEST_F(DesktopInjection, ABusyApplicationThatTakesBothRoutesIsPastedOnce) {
    UsLayoutAfterwards us_again;
    use_layout(*entry, {{"setxkbmap", "us,ru"}, 1, "v", "55", "54"});
    entry->send("set ");
    ASSERT_TRUE(entry->wait_for("ok"));
    entry->forget_lines();

    const BusyPaste paste = paste_while_busy(*entry, "once");

    ASSERT_FALSE(paste.result.has_value());
    EXPECT_EQ(paste.result.error().kind, PasteFailure::not_taken);
    EXPECT_TRUE(entry->wait_for("press 55"));
    EXPECT_TRUE(entry->wait_for("text once"));
    // A second route would come right after the entry's answer to the ping and a grace of 120 ms.
    EXPECT_EQ(entry->wait_for_line_starting("press ", 1500ms), std::nullopt) << "a second chord";
    EXPECT_EQ(entry->wait_for_line_starting("text ", 0ms), std::nullopt) << "pasted twice";
}

// A window that does not answer pings cannot tell when it has read the
// chord: the letter stays lent for the time applications take to read keys.
TEST_F(DesktopInjection, AWindowThatAnswersNoPingsGetsThePasteUnderALayoutWithoutLatinLetters) {
    UsLayoutAfterwards us_again;
    EntryWindowProcess silent("SilentWindow", "Answers no pings", {"--no-ping"});
    ASSERT_TRUE(silent.wait_for("ready"));
    ASSERT_TRUE(bring_to_front("SilentWindow"));
    use_layout(silent, {{"setxkbmap", "ru"}, 0, "Cyrillic_em", "", ""});
    const std::string mapping = keyboard_mapping();

    auto pasted = inject_text("no ping needed");

    ASSERT_TRUE(pasted.has_value()) << pasted.error().text;
    EXPECT_TRUE(silent.wait_for("text no ping needed"));
    EXPECT_EQ(keyboard_mapping(), mapping);
}

// With every key mapped, no key can be lent the letter: the chords go by the
// key's place alone, which a GTK entry under ru does not take. The paste
// fails as not taken and its text stays on the clipboard for the user; the
// copy brings nothing and the user's text comes back.
TEST_F(DesktopInjection, WithNoKeyToLendTheChordsGoByPlaceAloneUnderALayoutWithoutLatinLetters) {
    UsLayoutAfterwards us_again;
    entry->send("set user clip");
    ASSERT_TRUE(entry->wait_for("ok"));
    entry->send("select 0 9");
    ASSERT_TRUE(entry->wait_for("ok"));
    ASSERT_EQ(run_program({"xdotool", "key", "--clearmodifiers", "ctrl+c"}), 0);
    ASSERT_TRUE(eventually([&] { return entry->clipboard_as_seen() == "clip user clip"; }));
    use_layout(*entry, {{"setxkbmap", "ru"}, 0, "Cyrillic_em", "", ""});
    for (int key : unmapped_keys()) {
        ASSERT_EQ(run_program({"xmodmap", "-e", "keycode " + std::to_string(key) + " = F20"}), 0);
    }
    ASSERT_TRUE(unmapped_keys().empty());
    const std::string mapping = keyboard_mapping();
    entry->send("set held in place");
    ASSERT_TRUE(entry->wait_for("ok"));
    entry->send("select 0 4");
    ASSERT_TRUE(entry->wait_for("ok"));
    entry->forget_lines();

    auto copied = get_selected_text();
    ASSERT_TRUE(copied.has_value()) << copied.error();
    EXPECT_EQ(*copied, std::nullopt);
    EXPECT_EQ(entry->clipboard_as_seen(), "clip user clip");

    entry->forget_lines();
    auto pasted = inject_text("cannot be pasted");
    ASSERT_FALSE(pasted.has_value());
    EXPECT_TRUE(entry->wait_for("press 55")) << "the key at V's place";
    EXPECT_EQ(pasted.error().kind, PasteFailure::not_taken);
    EXPECT_EQ(pasted.error().text, "The focused window did not take the pasted text");
    std::this_thread::sleep_for(1200ms);  // past the 800 ms restore, which must not come
    EXPECT_EQ(entry->clipboard_as_seen(), "clip cannot be pasted");
    EXPECT_FALSE(entry->wait_for_line_starting("text ", 0ms).has_value());
    EXPECT_EQ(keyboard_mapping(), mapping);
}

TEST_F(DesktopInjection, GetContextNamesTheWindowAndItsTitle) {
    auto context = get_context();
    ASSERT_TRUE(context.has_value()) << context.error();
    EXPECT_EQ(context->dump(),
              R"({"app_name":"entry_window","window_title":"Quarterly Document — draft","category":"document"})");
}

// A key sent once the paste returned comes after the text, however late
// the entry asks for it and however many pieces the text goes in (GTK sends
// more than 262144 bytes in pieces). An entry that asks after the limit has
// not taken the paste: the text stays on the clipboard, and it pastes that.
TEST_F(DesktopInjection, AKeyAfterTheTakenPasteComesAfterTheText) {
    struct Case {
        const char* name;
        std::size_t length;
        int busy_ms;         // the entry's busy time once it has read the paste chord
        int slow_pieces_ms;  // and over each piece
        bool taken;
    };
    const Case cases[] = {
        {"an entry busy for 200 ms", 40, 200, 0, true},
        {"one whole piece", 262144, 0, 0, true},
        {"one byte more than a piece", 262145, 0, 0, true},
        {"three pieces, the last one short", 3 * 262144 - 1000, 0, 0, true},
        {"three pieces read slowly", 3 * 262144 - 1000, 0, 60, true},
        {"an entry busy past the limit", 40, 1000, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> options;
        if (c.busy_ms > 0) options = {"--busy-on-paste", std::to_string(c.busy_ms)};
        if (c.slow_pieces_ms > 0) options = {"--slow-pieces", std::to_string(c.slow_pieces_ms)};
        EntryWindowProcess target("TargetWindow", "Chat", options);
        ASSERT_TRUE(target.wait_for("ready"));
        ASSERT_TRUE(bring_to_front("TargetWindow"));
        ASSERT_TRUE(pasteboard_write_text("user clip").has_value());
        std::string text(c.length, 'x');
        text.replace(0, 6, "begin ");
        target.forget_lines();

        const auto began = Clock::now();
        auto sent = inject_text(text);
        const auto waited = Clock::now() - began;

        EXPECT_EQ(sent.has_value(), c.taken);
        if (!sent) {
            EXPECT_EQ(sent.error().kind, PasteFailure::not_taken);
            EXPECT_GE(waited, 700ms);
            EXPECT_TRUE(target.wait_for("text " + text)) << "the text stays on the clipboard for good";
            continue;
        }
        ASSERT_TRUE(press_key(NamedKey::enter).has_value());
        // The entry inserts the text once it has all of it, and keeps its first 65534 bytes.
        auto pasted = target.wait_for_line_starting("text ", 10s);
        ASSERT_TRUE(pasted.has_value());
        EXPECT_EQ(*pasted, text.substr(0, std::min<std::size_t>(text.size(), 65534)));
        EXPECT_TRUE(target.wait_for("activated")) << "Return came before the text";
    }
}

// Only the front application asking for the pasted selection after the
// keystroke takes the paste: not a clipboard manager copying our text the
// moment it was written, nor our own read, nor a request for another
// selection or for what another application put on the clipboard since.
TEST_F(DesktopInjection, OnlyARequestForThePastedTextAfterTheMarkTakesIt) {
    struct Case {
        const char* name;
        std::function<void()> after_mark;
        bool taken;
    };
    const Case cases[] = {
        {"nothing asked for since", [] {}, false},
        {"our own read", [] { (void)pasteboard_read_text(); }, false},
        {"PRIMARY asked for", [this] {
             entry->send("primary?");
             EXPECT_TRUE(entry->wait_for("primary ours"));
         }, false},
        {"another application's copy asked for", [this] {
             entry->send("clip-image");
             EXPECT_TRUE(entry->wait_for("ok"));
             EXPECT_EQ(entry->clipboard_as_seen(), "clip-none");
         }, false},
        {"the clipboard asked for", [this] { EXPECT_EQ(entry->clipboard_as_seen(), "clip ours"); }, true},
    };
    const Selection pasted[] = {Selection::clipboard};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(pasteboard_write_text("ours").has_value());
        ASSERT_TRUE(pasteboard_write_text("ours", Selection::primary).has_value());
        ASSERT_EQ(entry->clipboard_as_seen(), "clip ours") << "a clipboard manager's copy";
        const HandOutMark mark = pasteboard_hand_out_mark(pasted);
        c.after_mark();
        EXPECT_EQ(pasteboard_wait_taken(mark, Clock::now() + 300ms), c.taken);
    }
}

// A route sent late goes out only while the clipboard still holds the
// paste's own write: not once we wrote again, nor once another application
// put something there.
TEST_F(DesktopInjection, TheClipboardStillHoldsAWriteUntilAnythingElseIsPutThere) {
    const Selection pasted[] = {Selection::clipboard};
    ASSERT_TRUE(pasteboard_write_text("ours").has_value());
    const HandOutMark first = pasteboard_hand_out_mark(pasted);
    EXPECT_TRUE(pasteboard_still_holds(first));
    EXPECT_EQ(entry->clipboard_as_seen(), "clip ours") << "a request leaves the write where it is";
    EXPECT_TRUE(pasteboard_still_holds(first));

    ASSERT_TRUE(pasteboard_write_text("ours again").has_value());
    EXPECT_FALSE(pasteboard_still_holds(first));
    const HandOutMark second = pasteboard_hand_out_mark(pasted);
    EXPECT_TRUE(pasteboard_still_holds(second));

    entry->send("clip-image");
    ASSERT_TRUE(entry->wait_for("ok"));
    EXPECT_FALSE(pasteboard_still_holds(second));
}

TEST_F(DesktopInjection, PressesEnterAndTab) {
    ASSERT_TRUE(press_key(NamedKey::enter).has_value());
    EXPECT_TRUE(entry->wait_for("activated"));
    ASSERT_TRUE(press_key(NamedKey::tab).has_value());
    EXPECT_TRUE(entry->wait_for("second-focused"));
}

TEST(DesktopPermissions, XTestAndXInput2AreOfferedByTheServer) {
    EXPECT_TRUE(accessibility_trusted());
    EXPECT_TRUE(input_monitoring_allowed());
    EXPECT_TRUE(request_input_monitoring_access());
}

// The settings programs are looked up in PATH; a stand-in records how it was
// started.
TEST(DesktopSettingsPanes, StartsTheInstalledSettingsProgramOrLogs) {
    namespace fs = std::filesystem;
    fs::path folder = fs::temp_directory_path() / ("panes-" + std::to_string(getpid()));
    fs::create_directories(folder);
    fs::path marker = folder / "started-with";
    fs::path program = folder / "xfce4-accessibility-settings";
    {
        std::ofstream script(program);
        script << "#!/bin/sh\necho \"$0 $#\" > " << marker.string() << "\n";
    }
    fs::permissions(program, fs::perms::owner_all);
    std::string saved_path = std::getenv("PATH");

    setenv("PATH", folder.c_str(), 1);
    open_settings_pane(SettingsPane::accessibility);
    testing::internal::CaptureStderr();
    open_settings_pane(SettingsPane::input_monitoring);
    std::string log = testing::internal::GetCapturedStderr();
    setenv("PATH", saved_path.c_str(), 1);

    EXPECT_TRUE(eventually([&] { return fs::exists(marker) && fs::file_size(marker) > 0; }));
    std::ifstream started(marker);
    std::string line;
    std::getline(started, line);
    EXPECT_EQ(line, program.string() + " 0");
    EXPECT_EQ(log, "[Settings] No settings program for input monitoring on this desktop\n");
    fs::remove_all(folder);
}
}  // namespace
