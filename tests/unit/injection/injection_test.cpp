#include <gtest/gtest.h>

#include "engine/app_context.h"
#include "engine/injection.h"
#include "fake_platform_fixture.h"

namespace {
using std::chrono::milliseconds;

const std::string NO_PERMISSION_AT_START =
    "Accessibility permission required. Quendrava needs permission to paste text into apps. Please enable it "
    "in the System Settings window that just opened.";
const std::string PERMISSION_LOST =
    "Accessibility permission required. Please enable Quendrava in System Settings → Privacy & Security → "
    "Accessibility, then try again.";

class InjectText : public FakePlatformTest {};

TEST_F(InjectText, PastesThenPutsTheEarlierTextBackAfter800Ms) {
    fake_pasteboard_hold("earlier text");
    std::optional<std::string> seen_by_target;
    fake_keystrokes_on_chord([&](Chord chord) {
        if (chord == Chord::paste) seen_by_target = fake_pasteboard_text();
    });

    ASSERT_TRUE(inject_text("dictated words").has_value());

    EXPECT_EQ(seen_by_target, "dictated words");
    EXPECT_EQ(fake_pasteboard_text(), "dictated words");
    ASSERT_TRUE(wait_for_fake_call("pasteboard.write-if-own earlier text", milliseconds(3000)));
    EXPECT_EQ(fake_pasteboard_text(), "earlier text");

    EXPECT_EQ(fake_call_names(), (std::vector<std::string>{
                                     "permissions.accessibility",
                                     "system.window",
                                     "pasteboard.read",
                                     "pasteboard.write dictated words",
                                     "permissions.accessibility",
                                     "keys.down paste",
                                     "keys.up paste",
                                     "pasteboard.write-if-own earlier text",
                                 }));
    EXPECT_GE(ms_between("pasteboard.write dictated words", "keys.down paste"), 40);
    EXPECT_GE(ms_between("keys.down paste", "keys.up paste"), 10);
    EXPECT_GE(ms_between("keys.up paste", "pasteboard.write-if-own earlier text"), 800);
}

TEST_F(InjectText, LogsEachStep) {
    testing::internal::CaptureStderr();
    ASSERT_TRUE(inject_text("héllo").has_value());
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log,
              "[keyboard] inject_text called, len=6\n"
              "[keyboard] Text set on clipboard\n"
              "[keyboard] CGEvent Cmd+V sent (AXIsProcessTrusted=true)\n"
              "[keyboard] Paste simulated successfully\n");
}

// A clipboard without text (an image, nothing) has nothing to put back: the
// pasted text stays for good.
TEST_F(InjectText, ClipboardWithoutTextKeepsThePastedText) {
    for (bool read_fails : {false, true}) {
        SCOPED_TRACE(read_fails ? "read error" : "no text");
        reset_fake_calls();
        fake_pasteboard_hold(std::nullopt);
        fake_pasteboard_set_faults({.read_fails = read_fails});
        ASSERT_TRUE(inject_text("kept").has_value());
        EXPECT_FALSE(wait_for_fake_call("pasteboard.write ", milliseconds(1200)));
        EXPECT_EQ(calls_starting("pasteboard.write"), std::vector<std::string>{"pasteboard.write kept"});
    }
}

struct FailureCase {
    const char* name;
    std::vector<bool> accessibility_answers;
    FakePasteboardFaults pasteboard_faults;
    FakeChordFaults paste_faults;
    std::string expected_error;
    std::optional<std::string> clipboard_after;  // "earlier" was on it before
    bool settings_opened;
};

TEST_F(InjectText, FailuresGiveTheirErrorAndLeaveTheTextOnTheClipboard) {
    const std::vector<FailureCase> cases = {
        {"no permission at the start", {false}, {}, {}, NO_PERMISSION_AT_START, "to paste", true},
        {"permission gone before the keystroke", {true, false}, {}, {}, PERMISSION_LOST, "to paste", true},
        {"clipboard not available", {true}, {.unavailable = true}, {}, "Clipboard not available", "earlier", false},
        {"clipboard cannot be written", {true}, {.write_fails = true}, {}, "Clipboard could not be written", "earlier",
         false},
        {"key-down cannot be made", {true}, {}, {.down_fails = true}, "CGEvent: Failed to create key-down event",
         "to paste", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset_fake_calls();
        fake_pasteboard_reset();
        fake_pasteboard_hold("earlier");
        fake_pasteboard_set_faults(c.pasteboard_faults);
        fake_permissions_accessibility_answers(c.accessibility_answers);
        fake_keystrokes_set_faults(Chord::paste, c.paste_faults);

        auto result = inject_text("to paste");

        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), c.expected_error);
        fake_pasteboard_set_faults({});
        EXPECT_EQ(fake_pasteboard_text(), c.clipboard_after);
        EXPECT_EQ(calls_starting("settings.open"),
                  c.settings_opened ? std::vector<std::string>{"settings.open accessibility"}
                                    : std::vector<std::string>{});
        EXPECT_EQ(calls_starting("keys.up"), std::vector<std::string>{});
        // The earlier text is never put back after a failure.
        EXPECT_FALSE(wait_for_fake_call("pasteboard.write-if-own earlier", milliseconds(900)));
    }
}

// Without the permission nothing is read or typed: the text only lands on the
// clipboard for a manual paste.
TEST_F(InjectText, WithoutPermissionNoKeystrokeIsSent) {
    fake_permissions_accessibility_answers({false});
    ASSERT_FALSE(inject_text("by hand").has_value());
    EXPECT_EQ(fake_call_names(), (std::vector<std::string>{"permissions.accessibility", "settings.open accessibility",
                                                           "pasteboard.write by hand"}));
}

TEST_F(InjectText, MissingKeyUpAndEmptyTextStillSucceed) {
    fake_keystrokes_set_faults(Chord::paste, {.up_fails = true});
    fake_pasteboard_hold("earlier");
    ASSERT_TRUE(inject_text("").has_value());
    EXPECT_EQ(calls_starting("keys."), (std::vector<std::string>{"keys.down paste", "keys.up paste failed"}));
    EXPECT_EQ(calls_starting("pasteboard.write").front(), "pasteboard.write ");
    ASSERT_TRUE(wait_for_fake_call("pasteboard.write-if-own earlier", milliseconds(3000)));
}

// A terminal emulator pastes PRIMARY with Shift+Insert (its Ctrl+V, and in
// xterm its Ctrl+Shift+V, would reach the program as a ^V); both selections
// get their earlier texts back.
TEST_F(InjectText, ATerminalGetsTheTextThroughPrimaryAndShiftInsert) {
    fake_system_events_front({.window = 7, .identifier = std::string("XTerm"), .name = std::string("xterm")});
    fake_pasteboard_hold("earlier clip");
    fake_pasteboard_hold("earlier selection", Selection::primary);
    std::optional<std::string> seen_by_terminal;
    fake_keystrokes_on_chord([&](Chord chord) {
        if (chord == Chord::terminal_paste) seen_by_terminal = fake_pasteboard_text(Selection::primary);
    });

    ASSERT_TRUE(inject_text("dictated words").has_value());

    EXPECT_EQ(seen_by_terminal, "dictated words");
    EXPECT_EQ(fake_pasteboard_text(), "dictated words");
    EXPECT_EQ(calls_starting("keys."), (std::vector<std::string>{"keys.down terminal_paste", "keys.up terminal_paste"}));
    ASSERT_TRUE(wait_for_fake_call("pasteboard.write-if-own primary earlier selection", milliseconds(3000)));
    EXPECT_EQ(fake_pasteboard_text(), "earlier clip");
    EXPECT_EQ(fake_pasteboard_text(Selection::primary), "earlier selection");
    EXPECT_GE(ms_between("keys.up terminal_paste", "pasteboard.write-if-own earlier clip"), 800);
}

// A line break at the end would reach the shell as Enter and run the line;
// other applications get the text as it is.
TEST_F(InjectText, ATerminalIsPastedTheTextWithoutTheLineBreaksItEndsIn) {
    struct Case {
        const char* text;
        bool terminal;
        const char* pasted;
    };
    const Case cases[] = {
        {"ls -l\n", true, "ls -l"},
        {"ls -l\r\n", true, "ls -l"},
        {"first\nsecond\n\n", true, "first\nsecond"},
        {"\n", true, ""},
        {"no break", true, "no break"},
        {"ls -l\n", false, "ls -l\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.text)) + (c.terminal ? " in a terminal" : " elsewhere"));
        fake_system_events_front(c.terminal ? FakeFrontApp{.window = 7, .identifier = std::string("XTerm")}
                                            : FakeFrontApp{.window = 8, .identifier = std::string("Gedit")});
        std::optional<std::string> clipboard, primary;
        fake_keystrokes_on_chord([&](Chord) {
            clipboard = fake_pasteboard_text();
            primary = fake_pasteboard_text(Selection::primary);
        });
        ASSERT_TRUE(inject_text(c.text).has_value());
        EXPECT_EQ(clipboard, c.pasted);
        if (c.terminal) EXPECT_EQ(primary, c.pasted);
    }
}

struct TerminalCase {
    const char* identifier;
    const char* process;
    bool terminal;
};

TEST_F(InjectText, TerminalEmulatorsAreKnownByTheirClassOrProcess) {
    const TerminalCase cases[] = {
        {"XTerm", "xterm", true},           {"Xfce4-terminal", "xfce4-terminal", true},
        {"Gnome-terminal", "gnome-terminal-server", true}, {"konsole", "konsole", true},
        {"URxvt", "urxvt", true},           {"kitty", "kitty", true},
        {"Alacritty", "alacritty", true},   {"st-256color", "st", true},
        {"firefox-esr", "firefox-esr", false}, {"Code", "code", false},
        {"EntryWindow", "entry_window", false}, {"Gedit", "gedit", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.identifier);
        fake_system_events_front({.window = 3, .identifier = std::string(c.identifier), .name = std::string(c.process)});
        EXPECT_EQ(front_window_is_terminal(), c.terminal);
    }
    fake_system_events_front({});
    EXPECT_FALSE(front_window_is_terminal());
}

}  // namespace
