#include <gtest/gtest.h>

#include <functional>

#include "engine/app_context.h"
#include "engine/injection.h"
#include "fake_platform_fixture.h"
#include "../../support/virtual_clock.h"

namespace {
using std::chrono::milliseconds;
using enum ChordRoute;

const std::string NO_PERMISSION_AT_START =
    "Accessibility permission required. Quendrava needs permission to paste text into apps. Please enable it "
    "in the System Settings window that just opened.";
const std::string PERMISSION_LOST =
    "Accessibility permission required. Please enable Quendrava in System Settings → Privacy & Security → "
    "Accessibility, then try again.";
const std::string NOT_TAKEN = "The focused window did not take the pasted text";
// For a job the virtual clock has started on the blocking pool.
constexpr milliseconds JOB_AWAITED{3000};

class InjectText : public FakePlatformTest {
protected:
    VirtualClock clock;
};

TEST_F(InjectText, PastesThenPutsTheEarlierTextBackAfter800Ms) {
    fake_pasteboard_hold("earlier text");
    std::optional<std::string> seen_by_target;
    fake_keystrokes_on_chord([&](Chord chord) {
        if (chord == Chord::paste) seen_by_target = fake_pasteboard_text();
    });

    ASSERT_TRUE(inject_text("dictated words").has_value());

    EXPECT_EQ(seen_by_target, "dictated words");
    EXPECT_EQ(fake_pasteboard_text(), "dictated words");
    EXPECT_EQ(fake_call_names(), (std::vector<std::string>{
                                     "permissions.accessibility",
                                     "system.window",
                                     "pasteboard.read",
                                     "pasteboard.write dictated words",
                                     "permissions.accessibility",
                                     "keys.down paste",
                                     "pasteboard.handed-out",
                                     "keys.up paste",
                                     "pasteboard.wait-taken",
                                 }));
    EXPECT_GE(ms_between("pasteboard.write dictated words", "keys.down paste"), 40);
    EXPECT_GE(ms_between("keys.down paste", "keys.up paste"), 10);
    // The restore's delay runs from the proof, which came with the key-up here.
    const auto since_key_up = std::chrono::duration_cast<milliseconds>(clock.now() - time_of("keys.up paste"));
    clock.advance(milliseconds(799) - since_key_up);
    EXPECT_FALSE(wait_for_fake_call("pasteboard.write-if-own earlier text", milliseconds(50)));
    clock.advance(milliseconds(1));
    ASSERT_TRUE(wait_for_fake_call("pasteboard.write-if-own earlier text", JOB_AWAITED));
    EXPECT_EQ(fake_pasteboard_text(), "earlier text");
}

TEST_F(InjectText, LogsEachStepAndTheSuccessOnlyOnceTheTextWasTaken) {
    for (bool taken : {true, false}) {
        SCOPED_TRACE(taken ? "taken" : "not taken");
        fake_keystrokes_paste_taking({.takes = taken ? std::vector{letter} : std::vector<ChordRoute>{}});
        testing::internal::CaptureStderr();
        (void)inject_text("héllo");
        std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(log, std::string("[keyboard] inject_text called, len=6\n"
                                   "[keyboard] Text set on clipboard\n"
                                   "[keyboard] CGEvent Cmd+V sent (AXIsProcessTrusted=true)\n") +
                           (taken ? "[keyboard] Paste simulated successfully\n"
                                  : "[keyboard] No application asked for the pasted text — it stays on the clipboard\n"));
    }
}

// The proof of a paste is the focused window asking for the text after the
// chord, within 700 ms; without it the text stays on the clipboard for good.
TEST_F(InjectText, SucceedsOnlyWhenTheFocusedWindowAskedForTheTextInTime) {
    struct Case {
        const char* name;
        FakePasteTaking taking;
        bool pasted;
    };
    const Case cases[] = {
        {"asks at once", {}, true},
        {"asks 300 ms later", {.asks_after = milliseconds(300)}, true},
        {"asks just within the limit", {.asks_after = milliseconds(690)}, true},
        {"asks after the limit", {.asks_after = milliseconds(750)}, false},
        {"never asks", {.takes = {}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset_fake_calls();
        fake_pasteboard_reset();
        fake_pasteboard_hold("earlier");
        fake_keystrokes_paste_taking(c.taking);

        auto pasted = inject_text("to paste");

        EXPECT_EQ(pasted.has_value(), c.pasted);
        if (!c.pasted) {
            EXPECT_EQ(pasted.error().kind, PasteFailure::not_taken);
            EXPECT_EQ(pasted.error().text, NOT_TAKEN);
        }
        clock.advance(milliseconds(2000));
        EXPECT_EQ(wait_for_fake_call("pasteboard.write-if-own earlier", c.pasted ? JOB_AWAITED : milliseconds(50)),
                  c.pasted);
        EXPECT_EQ(fake_pasteboard_text(), c.pasted ? "earlier" : "to paste");
    }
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
        clock.advance(milliseconds(1200));
        EXPECT_FALSE(wait_for_fake_call("pasteboard.write-if-own ", milliseconds(50)));
        EXPECT_EQ(calls_starting("pasteboard.write"), std::vector<std::string>{"pasteboard.write kept"});
    }
}

struct FailureCase {
    const char* name;
    std::vector<bool> accessibility_answers;
    FakePasteboardFaults pasteboard_faults;
    FakeChordFaults paste_faults;
    std::vector<ChordRoute> routes;
    PasteFailure kind;
    std::string expected_error;
    std::optional<std::string> clipboard_after;  // "earlier" was on it before
    bool settings_opened;
};

TEST_F(InjectText, FailuresGiveTheirKindAndErrorAndLeaveTheTextOnTheClipboard) {
    using enum PasteFailure;
    const std::vector<FailureCase> cases = {
        {"no permission at the start", {false}, {}, {}, {letter}, no_permission, NO_PERMISSION_AT_START, "to paste",
         true},
        {"permission gone before the keystroke", {true, false}, {}, {}, {letter}, no_permission, PERMISSION_LOST,
         "to paste", true},
        {"clipboard not available", {true}, {.unavailable = true}, {}, {letter}, clipboard, "Clipboard not available",
         "earlier", false},
        {"clipboard cannot be written", {true}, {.write_fails = true}, {}, {letter}, clipboard,
         "Clipboard could not be written", "earlier", false},
        {"key-down cannot be made", {true}, {}, {.down_fails = true}, {letter}, keystroke,
         "CGEvent: Failed to create key-down event", "to paste", false},
        {"no route for the chord", {true}, {}, {}, {}, keystroke, "CGEvent: Failed to create key-down event",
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
        fake_keystrokes_set_routes(c.routes);

        auto result = inject_text("to paste");

        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().kind, c.kind);
        EXPECT_EQ(result.error().text, c.expected_error);
        fake_pasteboard_set_faults({});
        EXPECT_EQ(fake_pasteboard_text(), c.clipboard_after);
        EXPECT_EQ(calls_starting("settings.open"),
                  c.settings_opened ? std::vector<std::string>{"settings.open accessibility"}
                                    : std::vector<std::string>{});
        EXPECT_EQ(calls_starting("keys.up"), std::vector<std::string>{});
        // The earlier text is never put back after a failure.
        clock.advance(milliseconds(1200));
        EXPECT_FALSE(wait_for_fake_call("pasteboard.write-if-own earlier", milliseconds(50)));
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
    clock.advance(milliseconds(800));
    ASSERT_TRUE(wait_for_fake_call("pasteboard.write-if-own earlier", JOB_AWAITED));
}

// Under a layout whose key at V's place makes a letter of another script the
// chord has two routes; the second goes out only once the window has read
// the first without asking for the text, so an application that takes both
// pastes once.
TEST_F(InjectText, TriesTheSecondRouteOnlyWhenTheFirstWasReadAndNotTaken) {
    struct Case {
        const char* name;
        FakePasteTaking taking;
        KeysRead keys_read;
        std::vector<std::string> keys;
        bool pasted;
    };
    const std::vector<std::string> first_only = {"keys.down paste", "keys.up paste", "keys.read?"};
    const std::vector<std::string> both = {"keys.down paste", "keys.up paste", "keys.read?", "keys.down paste by place",
                                           "keys.up paste"};
    const Case cases[] = {
        {"takes the letter (Firefox)", {.takes = {letter}}, KeysRead::read, first_only, true},
        {"takes both (gedit)", {.takes = {letter, place}}, KeysRead::read, first_only, true},
        {"takes the place (Chromium)", {.takes = {place}}, KeysRead::read, both, true},
        {"asks for the first after its answer, within the grace", {.takes = {letter, place}, .asks_after = milliseconds(60)},
         KeysRead::read, first_only, true},
        {"takes neither", {.takes = {}}, KeysRead::read, both, false},
        {"cannot be asked, takes the place", {.takes = {place}}, KeysRead::cannot_tell, both, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset_fake_calls();
        fake_keystrokes_set_routes({letter, place});
        fake_keystrokes_paste_taking(c.taking);
        fake_keystrokes_keys_read(c.keys_read);

        auto pasted = inject_text("routed");

        EXPECT_EQ(pasted.has_value(), c.pasted);
        EXPECT_EQ(calls_starting("keys."), c.keys);
        EXPECT_EQ(calls_starting("pasteboard.handed-out").size(), c.pasted ? 1u : 0u);
    }
}

// A window still busy with the first route at the limit has not taken the
// paste, and its text stays on the clipboard. Once it has read that chord
// without asking for the text, the second route follows, so that a window
// taking only the second still gets the paste; one that asked for the text
// on the first (it takes both) is not sent the second and pastes once.
TEST_F(InjectText, ABusyWindowIsSentTheRouteLeftOnceItHasReadTheFirstWithoutAsking) {
    struct Case {
        const char* name;
        FakePasteTaking taking;
        milliseconds busy;                 // from the paste's start
        std::function<void()> while_busy;  // 300 ms into the paste
        bool second_route;
        std::size_t handed_out;
    };
    const Case cases[] = {
        {"takes only the second (GTK under ru)", {.takes = {letter}}, milliseconds(1500), [] {}, true, 1},
        {"takes both (GTK under us,ru)", {.takes = {place, letter}}, milliseconds(1500), [] {}, false, 1},
        {"takes both, asking after its answer (Firefox)", {.takes = {place, letter}, .asks_after = milliseconds(60)},
         milliseconds(1500), [] {}, false, 1},
        {"takes neither", {.takes = {}}, milliseconds(1500), [] {}, true, 0},
        {"still busy long after the limit", {.takes = {letter}}, milliseconds(7000), [] {}, false, 0},
        {"loses the focus meanwhile", {.takes = {letter}}, milliseconds(1500),
         [] { fake_system_events_front({.window = 9, .identifier = std::string("Gedit")}); }, false, 0},
        {"the user copies something else meanwhile", {.takes = {letter}}, milliseconds(1500),
         [] { fake_pasteboard_hold("the user's copy"); }, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset_fake_calls();
        fake_pasteboard_reset();
        fake_system_events_front({.window = 8, .identifier = std::string("EntryWindow")});
        fake_keystrokes_set_routes({place, letter});
        fake_keystrokes_paste_taking(c.taking);
        fake_keystrokes_busy_until(clock.now() + c.busy);
        clock.call_at(clock.now() + milliseconds(300), c.while_busy);

        auto pasted = inject_text("read late");

        ASSERT_FALSE(pasted.has_value());
        EXPECT_EQ(pasted.error().kind, PasteFailure::not_taken);
        if (c.second_route) {
            // Its key-up ends the job, so that it cannot act in the next case.
            ASSERT_TRUE(wait_for_calls_starting("keys.up paste", 2, JOB_AWAITED));
            EXPECT_GE(time_of("keys.down paste") - time_of("keys.down paste by place"), c.busy);
        } else {
            EXPECT_FALSE(wait_for_fake_call("keys.down paste", milliseconds(300)));
        }
        if (c.handed_out > 0) {
            EXPECT_TRUE(wait_for_fake_call("pasteboard.handed-out", JOB_AWAITED));
        }
        EXPECT_EQ(calls_starting("pasteboard.handed-out").size(), c.handed_out);
        const std::vector<std::string> first_only = {"keys.down paste by place"};
        const std::vector<std::string> both = {"keys.down paste by place", "keys.down paste"};
        EXPECT_EQ(calls_starting("keys.down"), c.second_route ? both : first_only);
    }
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
    EXPECT_EQ(calls_starting("pasteboard.handed-out"), std::vector<std::string>{"pasteboard.handed-out primary"});
    EXPECT_EQ(calls_starting("keys."), (std::vector<std::string>{"keys.down terminal_paste", "keys.up terminal_paste"}));
    clock.advance(milliseconds(800));
    ASSERT_TRUE(wait_for_fake_call("pasteboard.write-if-own primary earlier selection", JOB_AWAITED));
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
        if (c.terminal) {
            EXPECT_EQ(primary, c.pasted);
        }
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
