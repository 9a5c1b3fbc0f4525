// A dictation from each hotkey trigger, press to paste: what each prints and
// reports, how its start and stop fail, and the keys a reply asks for.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "dictation_fixture.h"

namespace {
using namespace std::chrono_literals;

using DictationTriggers = DictationTest;

constexpr Trigger HOTKEYS[] = {Trigger::push_to_talk, Trigger::toggle, Trigger::fn_key, Trigger::modifier_hold};

TEST_F(DictationTriggers, PressAndReleasePasteTheTextWithEachTriggersLines) {
    struct Case {
        Trigger trigger;
        std::uint8_t fn_mode;
        std::vector<std::string> lines;  // in order, among others
        bool reports_success;            // resets the failure count and tells the pages
    };
    // The order matters: the Fn press chooses the mode every later trigger runs in.
    const Case cases[] = {
        {Trigger::push_to_talk, 0,
         {"[PTT] Hold — start recording", "[PTT] Release — stop + transcribe + inject",
          "[PTT] Mode: normal (translate=false, rewrite=false)", "[Inject] Got text: Hello there",
          "[Inject] Refocusing previous app...", "[Inject] Calling keyboard::inject_text...",
          "[Inject] SUCCESS — text pasted"},
         true},
        {Trigger::toggle, 0,
         {"[Toggle] Press — start recording", "[Toggle] Press — stop + transcribe + inject",
          "[PTT] Mode: normal (translate=false, rewrite=false)"},
         false},
        {Trigger::fn_key, 1,
         {"[Fn PTT] Pressed — start recording (mode: REWRITE (Fn+Ctrl))", "[Fn PTT] Released — stop + transcribe + inject",
          "[PTT] Mode: rewrite (translate=false, rewrite=true)", "[Fn PTT] stop_recording: ", "[Fn PTT] refocus: ",
          "[Fn PTT] inject: ", "[Fn PTT] TOTAL: "},
         true},
        {Trigger::modifier_hold, 0,
         {"[ModHold] Pressed — start recording", "[ModHold] Released — stop + transcribe + inject",
          "[PTT] Mode: rewrite (translate=false, rewrite=true)"},
         false},
    };
    int uploads = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(trigger_name(c.trigger));
        use_new_desktop();
        reset_fake_calls();
        INJECT_FAIL_COUNT.store(2);
        std::string log = logged([&] {
            ASSERT_TRUE(recording_by(c.trigger, c.fn_mode));
            ASSERT_TRUE(speak_one_second());
            reply_text("Hello there");
            release(c.trigger);
            ASSERT_TRUE(over());
        });
        EXPECT_EQ(missing_in_order(log, c.lines), "");
        if (!c.reports_success) {
            EXPECT_FALSE(contains(log, "[Inject]")) << log;
        }
        ++uploads;
        EXPECT_EQ(standin->requests("/transcribe", uploads).size(), static_cast<std::size_t>(uploads));
        EXPECT_FALSE(calls_starting("pasteboard.write Hello there").empty());
        EXPECT_FALSE(calls_starting("keys.down paste").empty());
        EXPECT_EQ(calls_starting("system.activate"), std::vector<std::string>{"system.activate org.example.Editor"})
            << "the application in front at the start gets the text";
        std::vector<std::string> expected_events{"recording-started", "recording-stopped", "transcription-result"};
        if (c.reports_success) expected_events.push_back("injection-success");
        EXPECT_EQ(event_names(), expected_events);
        EXPECT_EQ(INJECT_FAIL_COUNT.load(), c.reports_success ? 0u : 2u);
    }
}

TEST_F(DictationTriggers, StartFailureLeavesNoMicrophoneAndTheSessionFree) {
    struct Failure {
        const char* name;
        void (*arrange)();
        const char* error;
        const char* notification;  // the one notification, whatever the trigger
    };
    const Failure failures[] = {
        {"no device", [] { fake_audio_input::set_device(std::nullopt); }, "No input device available",
         "notification Quendrava: No microphone found: connect one, then dictate again."},
        {"a stream built that fails to start", [] { fake_audio_input::fail_start("device busy"); }, "device busy",
         "notification Quendrava: The microphone could not be opened: check it in your sound settings"},
    };
    struct Case {
        Trigger trigger;
        const char* line;  // "{}" is the error
        bool tells_pages;
    };
    const Case cases[] = {
        {Trigger::push_to_talk, "Failed to start: ", true},
        {Trigger::toggle, "Failed to start: ", true},
        {Trigger::fn_key, "Fn start error: ", false},
        {Trigger::modifier_hold, "ModHold start error: ", false},
    };
    for (const Failure& f : failures) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(f.name) + ", " + trigger_name(c.trigger));
            use_new_desktop();
            reset_fake_calls();
            fake_audio_input::reset();
            f.arrange();
            std::string log = logged([&] {
                press(c.trigger);
                ASSERT_TRUE(over());
            });
            EXPECT_TRUE(contains(log, c.line + std::string(f.error) + "\n")) << log;
            EXPECT_EQ(fake_audio_input::running_streams(), 0u);
            EXPECT_TRUE(calls_starting("sound.play Tink").empty());
            EXPECT_FALSE(indicator_visible());
            EXPECT_EQ(calls_starting(f.notification).size(), 1u);
            EXPECT_EQ(calls_starting("notification").size(), 1u) << "no other notification";
            EXPECT_EQ(event_names(), c.tells_pages ? std::vector<std::string>{"recording-stopped"}
                                                   : std::vector<std::string>{});
        }
    }
    fake_audio_input::reset();
    EXPECT_TRUE(recording_by(Trigger::fn_key)) << "the next press starts at once";
}

TEST_F(DictationTriggers, StopErrorsPrintTellThePagesAndHideThePillAtOnce) {
    const std::pair<Trigger, const char*> cases[] = {
        {Trigger::push_to_talk, "[Inject] stop_recording error: "},
        {Trigger::fn_key, "Fn stop error: "},
        {Trigger::toggle, "Failed to stop: "},
        {Trigger::modifier_hold, "ModHold stop error: "},
    };
    for (const auto& [trigger, line] : cases) {
        SCOPED_TRACE(trigger_name(trigger));
        use_new_desktop();
        reset_fake_calls();
        std::string log = logged([&] {
            ASSERT_TRUE(recording_by(trigger));
            ASSERT_TRUE(speak_one_second());
            script("/transcribe", 500, Json{{"error", "nope"}});
            release(trigger);
            ASSERT_TRUE(over());
        });
        EXPECT_TRUE(contains(log, line)) << log;
        EXPECT_FALSE(indicator_visible()) << "no 800 ms wait after an error";
        EXPECT_EQ(event_names(), (std::vector<std::string>{"recording-started", "recording-stopped", "recording-stopped"}))
            << "once when processing began, once more for the failure";
        EXPECT_TRUE(calls_starting("keys.down paste").empty());
    }
    // A stop with nothing recorded fails the same way.
    std::string log = logged([&] {
        ASSERT_TRUE(recording_by(Trigger::fn_key));
        release(Trigger::fn_key);
        ASSERT_TRUE(over());
    });
    EXPECT_TRUE(contains(log, "Fn stop error: No audio recorded\n")) << log;
}

TEST_F(DictationTriggers, BlankTextIsNotPasted) {
    struct Case {
        Trigger trigger;
        std::vector<std::string> lines;
        std::vector<std::string> absent;
    };
    const Case cases[] = {
        {Trigger::push_to_talk, {"[Inject] Got text: ", "[Inject] Text was empty, skipping"},
         {"[Inject] Refocusing", "[Inject] SUCCESS"}},
        {Trigger::fn_key, {"[Fn PTT] stop_recording: ", "[Fn PTT] TOTAL: "}, {"[Fn PTT] refocus", "[Fn PTT] inject"}},
        {Trigger::toggle, {}, {"Failed to inject"}},
        {Trigger::modifier_hold, {}, {"ModHold inject error"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(trigger_name(c.trigger));
        use_new_desktop();
        reset_fake_calls();
        std::string log = logged([&] { ASSERT_TRUE(dictate(c.trigger, " \n\u00a0")); });
        EXPECT_EQ(missing_in_order(log, c.lines), "");
        for (const std::string& line : c.absent) EXPECT_FALSE(contains(log, line)) << log;
        EXPECT_TRUE(calls_starting("keys.down paste").empty());
        EXPECT_TRUE(calls_starting("pasteboard.write").empty());
        EXPECT_TRUE(calls_starting("system.activate").empty()) << "nothing to bring back to the front for";
        EXPECT_TRUE(desktop->events_named("injection-success").empty());
        EXPECT_TRUE(desktop->events_named("injection-failed").empty());
    }
}

TEST_F(DictationTriggers, PushToTalkPastesTheTextWholeWithItsWhiteSpace) {
    std::string log = logged([&] { ASSERT_TRUE(dictate(Trigger::push_to_talk, " spaced text ")); });
    EXPECT_TRUE(contains(log, "[Inject] Got text:  spaced text \n")) << log;
    EXPECT_FALSE(calls_starting("pasteboard.write  spaced text ").empty());
    ASSERT_FALSE(desktop->events_named("injection-success").empty());
    EXPECT_EQ(desktop->events_named("injection-success").back().payload, " spaced text ");
}

TEST_F(DictationTriggers, TogglePasteSuccessIsSilentAndFailuresCount) {
    INJECT_FAIL_COUNT.store(1);
    ASSERT_TRUE(dictate(Trigger::toggle, "toggled"));
    EXPECT_FALSE(calls_starting("pasteboard.write toggled").empty());
    EXPECT_TRUE(desktop->events_named("injection-success").empty());
    EXPECT_EQ(INJECT_FAIL_COUNT.load(), 1u) << "a toggle success leaves the count";

    fake_permissions_accessibility_answers({false});
    INJECT_FAIL_COUNT.store(0);
    for (int i = 0; i < 3; ++i) {
        std::string log = logged([&] { ASSERT_TRUE(dictate(Trigger::toggle, "again")); });
        EXPECT_TRUE(contains(log, "Failed to inject: ")) << log;
    }
    EXPECT_EQ(INJECT_FAIL_COUNT.load(), 3u);
    EXPECT_EQ(desktop->events_named("injection-failed").size(), 3u);
    EXPECT_EQ(desktop->events_named("injection-failed").back().payload, "again");
    EXPECT_EQ(desktop->events_named("accessibility-required").size(), 1u);
}

// Where each of these calls first stands among the fake calls; -1 when absent.
std::vector<long> positions_of(const std::vector<std::string>& prefixes) {
    auto names = fake_call_names();
    std::vector<long> positions;
    for (const auto& prefix : prefixes) {
        auto it = std::find_if(names.begin(), names.end(), [&](const std::string& n) { return n.starts_with(prefix); });
        positions.push_back(it == names.end() ? -1 : it - names.begin());
    }
    return positions;
}

TEST_F(DictationTriggers, SpokenKeysArePressedOnceTheFrontApplicationHasTakenThePastedText) {
    for (Trigger trigger : HOTKEYS) {
        SCOPED_TRACE(trigger_name(trigger));
        reset_fake_calls();
        TakesThePasteLate front(Selection::clipboard, 150ms);
        ASSERT_TRUE(dictate(trigger, "See you then.", {"press_enter", "wave", "press_tab"}));
        auto at = positions_of(
            {"keys.down paste", "keys.up paste", "pasteboard.handed-out", "system.press enter", "system.press tab"});
        ASSERT_NE(at[0], -1) << "pasted";
        EXPECT_LT(at[0], at[1]);
        EXPECT_LT(at[1], at[2]);
        EXPECT_LT(at[2], at[3]) << "Return only once the text was taken";
        EXPECT_LT(at[3], at[4]) << "in the reply's order";
    }
}

// Which selection a terminal pastes from is its own choice (Shift+Insert
// pastes PRIMARY in xterm, the clipboard in Konsole): either counts when both
// hold the text. What the application reads must be the pasted text, and one
// that never asks has not been pasted into: it gets no key (pressed before the
// text, Return would send what the input held).
TEST_F(DictationTriggers, SpokenKeysWaitForThePastedSelectionAndAreDroppedWhenItIsNotTaken) {
    struct Case {
        const char* name;
        bool terminal;
        std::optional<Selection> asks_for;
        bool pressed;
    };
    const Case cases[] = {
        {"an editor reading the clipboard", false, Selection::clipboard, true},
        {"a terminal reading PRIMARY", true, Selection::primary, true},
        {"a terminal reading the clipboard", true, Selection::clipboard, true},
        {"an editor reading PRIMARY, which holds no text of ours", false, Selection::primary, false},
        {"an application that never asks", false, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_fake_calls();
        fake_system_events_front(c.terminal ? FakeFrontApp{.window = 7, .identifier = std::string("XTerm")}
                                            : FakeFrontApp{.window = 8, .identifier = std::string("org.example.Editor"),
                                                           .name = std::string("editor"), .title = std::string("notes")});
        std::optional<TakesThePasteLate> front;
        if (c.asks_for) front.emplace(*c.asks_for, 50ms);
        else fake_keystrokes_paste_taking({.takes = {}});
        std::string log = logged([&] { ASSERT_TRUE(dictate(Trigger::push_to_talk, "Sent.", {"press_enter"})); });
        const auto ended = std::chrono::steady_clock::now();
        const std::string chord_up = c.terminal ? "keys.up terminal_paste" : "keys.up paste";
        ASSERT_FALSE(calls_starting(chord_up).empty()) << "pasted";
        EXPECT_EQ(calls_starting("system.press"),
                  c.pressed ? std::vector<std::string>{"system.press enter"} : std::vector<std::string>{});
        EXPECT_EQ(contains(log, "[Inject] SUCCESS — text pasted"), c.pressed) << log;
        if (!c.pressed) {
            auto calls = fake_calls();
            auto up = std::find_if(calls.begin(), calls.end(), [&](const FakeCall& call) { return call.what == chord_up; });
            ASSERT_NE(up, calls.end());
            EXPECT_GE(ended - up->at, 700ms) << "waited the whole time";
        }
    }
}

TEST_F(DictationTriggers, EveryPasteWaitsForItsTextToBeTaken) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> commands;
        std::vector<std::string> presses;
    };
    const Case cases[] = {
        {"no commands", "Plain words.", {}, {}},
        {"no command the program knows", "Waving.", {"wave"}, {}},
        {"a key and no text to paste", "", {"press_enter"}, {"system.press enter"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_fake_calls();
        ASSERT_TRUE(dictate(Trigger::push_to_talk, c.text, c.commands));
        EXPECT_EQ(calls_starting("keys.down paste").empty(), c.text.empty());
        EXPECT_EQ(calls_starting("pasteboard.wait-taken").empty(), c.text.empty());
        EXPECT_EQ(calls_starting("system.press"), c.presses);
    }
}

TEST_F(DictationTriggers, SpokenKeysAfterAFailedPasteAreDropped) {
    fake_permissions_accessibility_answers({false});
    std::string log = logged([&] { ASSERT_TRUE(dictate(Trigger::push_to_talk, "not pasted", {"press_enter"})); });
    EXPECT_TRUE(contains(log, "[Inject] FAILED: ")) << log;
    EXPECT_EQ(positions_of({"system.press enter"})[0], -1) << "Return would send what the input held before";
}

}  // namespace
