// A dictation from each hotkey trigger, press to paste: what each prints, the
// one paste step they share (events, failure count, notices), how a start or
// stop fails, and the keys a reply asks for.
#include <gtest/gtest.h>

#include <algorithm>

#include "dictation_fixture.h"

namespace {
using namespace std::chrono_literals;

using DictationTriggers = DictationTest;

TEST_F(DictationTriggers, EveryTriggerPastesThroughTheOneStepAndNamesItselfInItsLines) {
    struct Case {
        Trigger trigger;
        std::uint8_t fn_mode;
        std::vector<std::string> own_lines;  // the trigger's, in order among the shared ones
    };
    // The order matters: the Fn press chooses the mode every later trigger runs in.
    const Case cases[] = {
        {Trigger::push_to_talk, 0, {"[PTT] Hold — start recording", "[PTT] Release — stop + transcribe + inject",
                                    "[PTT] Mode: normal (translate=false, rewrite=false)"}},
        {Trigger::toggle, 0, {"[Toggle] Press — start recording", "[Toggle] Press — stop + transcribe + inject",
                              "[PTT] Mode: normal (translate=false, rewrite=false)"}},
        {Trigger::fn_key, 1, {"[Fn PTT] Pressed — start recording (mode: REWRITE (Fn+Ctrl))",
                              "[Fn PTT] Released — stop + transcribe + inject",
                              "[PTT] Mode: rewrite (translate=false, rewrite=true)", "[Fn PTT] stop_recording: ",
                              "[Fn PTT] refocus: ", "[Fn PTT] inject: ", "[Fn PTT] TOTAL: "}},
        {Trigger::modifier_hold, 0, {"[ModHold] Pressed — start recording",
                                     "[ModHold] Released — stop + transcribe + inject",
                                     "[PTT] Mode: rewrite (translate=false, rewrite=true)"}},
    };
    const std::vector<std::string> paste_lines{"[Inject] Got text: Hello there", "[Inject] Refocusing previous app...",
                                               "[Context] Still in front: org.example.Editor",
                                               "[Inject] Calling keyboard::inject_text...",
                                               "[Inject] SUCCESS — text pasted"};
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
        EXPECT_EQ(missing_in_order(log, c.own_lines), "");
        EXPECT_EQ(missing_in_order(log, paste_lines), "");
        EXPECT_FALSE(calls_starting("pasteboard.write Hello there").empty());
        EXPECT_EQ(calls_starting("keys.down"), std::vector<std::string>{"keys.down paste"});
        EXPECT_TRUE(calls_starting("system.activate").empty()) << "the window in front at the start still is";
        EXPECT_EQ(event_names(), (std::vector<std::string>{"recording-started", "recording-stopped",
                                                           "transcription-result", "injection-success"}));
        EXPECT_EQ(INJECT_FAIL_COUNT.load(), 0u) << "a success ends a run of failures, whichever trigger";
        EXPECT_TRUE(notifications().empty());
    }
    EXPECT_EQ(fake_speech_requests(SpeechCall::transcribe).size(), 4u);
    EXPECT_EQ(fake_speech_requests(SpeechCall::transcribe).back().samples, 16000u) << "the second of speech at 16 kHz";
}

TEST_F(DictationTriggers, StartFailureLeavesNoMicrophoneTellsThePagesAndFreesTheSession) {
    struct Failure {
        const char* name;
        void (*arrange)();
        const char* error;
        const char* notification;
    };
    const Failure failures[] = {
        {"no device", [] { fake_audio_input::set_device(std::nullopt); }, "No input device available",
         "notification Quendrava: No microphone found: connect one, then dictate again."},
        {"a stream built that fails to start", [] { fake_audio_input::fail_start("device busy"); }, "device busy",
         "notification Quendrava: The microphone could not be opened: check it in your sound settings"},
    };
    const std::pair<Trigger, const char*> cases[] = {
        {Trigger::push_to_talk, "Failed to start: "},
        {Trigger::toggle, "Failed to start: "},
        {Trigger::fn_key, "Fn start error: "},
        {Trigger::modifier_hold, "ModHold start error: "},
    };
    for (const Failure& f : failures) {
        for (const auto& [trigger, line] : cases) {
            SCOPED_TRACE(std::string(f.name) + ", " + trigger_name(trigger));
            use_new_desktop();
            reset_fake_calls();
            fake_audio_input::reset();
            f.arrange();
            std::string log = logged([&] {
                press(trigger);
                ASSERT_TRUE(over());
            });
            EXPECT_TRUE(contains(log, line + std::string(f.error) + "\n")) << log;
            EXPECT_EQ(fake_audio_input::running_streams(), 0u);
            EXPECT_TRUE(calls_starting("sound.play Tink").empty());
            EXPECT_FALSE(indicator_visible());
            EXPECT_EQ(notifications(), calls_starting(f.notification));
            EXPECT_EQ(notifications().size(), 1u);
            EXPECT_EQ(event_names(), std::vector<std::string>{"recording-stopped"});
        }
    }
    fake_audio_input::reset();
    EXPECT_TRUE(recording_by(Trigger::fn_key)) << "the next press starts at once";
}

TEST_F(DictationTriggers, StopErrorsPrintTellThePagesAndHideThePillAtOnce) {
    const std::pair<Trigger, const char*> cases[] = {
        {Trigger::push_to_talk, "[Inject] stop_recording error: nope (HTTP 500)"},
        {Trigger::fn_key, "Fn stop error: nope (HTTP 500)"},
        {Trigger::toggle, "Failed to stop: nope (HTTP 500)"},
        {Trigger::modifier_hold, "ModHold stop error: nope (HTTP 500)"},
    };
    for (const auto& [trigger, line] : cases) {
        SCOPED_TRACE(trigger_name(trigger));
        use_new_desktop();
        reset_fake_calls();
        std::string log = logged([&] {
            ASSERT_TRUE(recording_by(trigger));
            ASSERT_TRUE(speak_one_second());
            fake_speech_fail(SpeechCall::transcribe, {CloudFailure::service, "nope (HTTP 500)"});
            release(trigger);
            ASSERT_TRUE(over());
        });
        EXPECT_TRUE(contains(log, std::string(line) + "\n")) << log;
        EXPECT_FALSE(indicator_visible()) << "no 800 ms wait after an error";
        EXPECT_EQ(event_names(), (std::vector<std::string>{"recording-started", "recording-stopped", "recording-stopped"}))
            << "once when processing began, once more for the failure";
        EXPECT_TRUE(calls_starting("keys.down").empty());
        EXPECT_EQ(notifications().size(), 1u);
    }
    // A stop with nothing recorded fails the same way, and sends nothing.
    std::string log = logged([&] {
        ASSERT_TRUE(recording_by(Trigger::fn_key));
        release(Trigger::fn_key);
        ASSERT_TRUE(over());
    });
    EXPECT_TRUE(contains(log, "Fn stop error: No audio recorded\n")) << log;
    EXPECT_EQ(fake_speech_requests(SpeechCall::transcribe).size(), 4u);
}

TEST_F(DictationTriggers, ABlankTextIsNotPastedAndAWhiteSpacedOneIsPastedWhole) {
    for (Trigger trigger : HOTKEYS) {
        SCOPED_TRACE(trigger_name(trigger));
        use_new_desktop();
        reset_fake_calls();
        std::string log = logged([&] { ASSERT_TRUE(dictate(trigger, " \n\u00a0")); });
        EXPECT_EQ(missing_in_order(log, {"[Inject] Got text: ", "[Inject] Text was empty, skipping"}), "");
        EXPECT_FALSE(contains(log, "[Inject] Refocusing")) << log;
        EXPECT_TRUE(calls_starting("keys.down").empty());
        EXPECT_TRUE(calls_starting("pasteboard.write").empty());
        EXPECT_TRUE(calls_starting("system.activate").empty()) << "nothing to bring back to the front for";
        EXPECT_EQ(event_names(), (std::vector<std::string>{"recording-started", "recording-stopped", "transcription-result"}));
        EXPECT_TRUE(notifications().empty());
    }
    std::string log = logged([&] { ASSERT_TRUE(dictate(Trigger::push_to_talk, " spaced text ")); });
    EXPECT_TRUE(contains(log, "[Inject] Got text:  spaced text \n")) << log;
    EXPECT_FALSE(calls_starting("pasteboard.write  spaced text ").empty());
    EXPECT_EQ(desktop->events_named("injection-success").back().payload, " spaced text ");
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

TEST_F(DictationTriggers, SpokenKeysFollowTheTextTheWindowTookInTheReplysOrder) {
    for (Trigger trigger : HOTKEYS) {
        SCOPED_TRACE(trigger_name(trigger));
        reset_fake_calls();
        ASSERT_TRUE(dictate(trigger, "See you then.", {"press_enter", "wave", "press_tab"}));
        auto at = positions_of({"keys.down paste", "pasteboard.handed-out", "system.press enter", "system.press tab"});
        ASSERT_NE(at[0], -1) << "pasted";
        EXPECT_LT(at[0], at[1]);
        EXPECT_LT(at[1], at[2]) << "Return only once the text was taken";
        EXPECT_LT(at[2], at[3]) << "in the reply's order";
    }
    // "Press enter" said alone goes to the window it was said for.
    reset_fake_calls();
    ASSERT_TRUE(dictate(Trigger::push_to_talk, "", {"press_enter"}));
    EXPECT_EQ(calls_starting("system.press"), std::vector<std::string>{"system.press enter"});
    EXPECT_TRUE(calls_starting("keys.down").empty());
}

TEST_F(DictationTriggers, APasteTheWindowDidNotTakeIsNoSuccessAndTheTextStaysOnTheClipboard) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        const char* line;          // the trigger's failure line, after its "{}"
        const char* notification;  // its beginning
    };
    const Case cases[] = {
        {"the window never asks for it", [this] { takes_pastes(false); },
         "The focused window did not take the pasted text", "The window did not take the text: it is on the clipboard"},
        {"no synthetic input on this desktop", [] { fake_permissions_accessibility_answers({false}); },
         "Accessibility permission required.", "The window did not take the text: it is on the clipboard"},
    };
    for (const Case& c : cases) {
        for (Trigger trigger : {Trigger::push_to_talk, Trigger::toggle}) {
            SCOPED_TRACE(std::string(c.name) + ", " + trigger_name(trigger));
            use_new_desktop();
            reset_fake_calls();
            fake_permissions_reset();
            takes_pastes(true);
            INJECT_FAIL_COUNT.store(0);
            fake_pasteboard_hold(std::string("the user's own"));
            c.arrange();
            std::string log = logged([&] { ASSERT_TRUE(dictate(trigger, "not pasted", {"press_enter"})); });
            const std::string line = trigger == Trigger::toggle ? "Failed to inject: " : "[Inject] FAILED: ";
            EXPECT_TRUE(contains(log, line + c.line)) << log;
            EXPECT_FALSE(contains(log, "[Inject] SUCCESS")) << log;
            EXPECT_TRUE(calls_starting("system.press").empty()) << "Return would send what the input held before";
            EXPECT_EQ(desktop->events_named("injection-failed").size(), 1u);
            EXPECT_TRUE(desktop->events_named("injection-success").empty());
            EXPECT_EQ(INJECT_FAIL_COUNT.load(), 1u);
            EXPECT_EQ(notifications().size(), 1u);
            EXPECT_EQ(calls_starting(std::string("notification Quendrava: ") + c.notification).size(), 1u)
                << testing::PrintToString(notifications());
            clock.advance(2s);
            settle();
            EXPECT_EQ(fake_pasteboard_text(), "not pasted") << "no restore comes over the text";
        }
    }
}

TEST_F(DictationTriggers, TheThirdFailedPasteInARowGivesTheHintInPlaceOfItsNotice) {
    takes_pastes(false);
    for (int i = 1; i <= 4; ++i) {
        SCOPED_TRACE(i);
        reset_fake_calls();
        ASSERT_TRUE(dictate(i % 2 ? Trigger::fn_key : Trigger::modifier_hold, "again"));
        EXPECT_EQ(INJECT_FAIL_COUNT.load(), static_cast<std::uint32_t>(i));
        ASSERT_EQ(notifications().size(), 1u) << "one notification per dictation";
        const bool hint = i == 3;
        EXPECT_EQ(notifications()[0].starts_with("notification Quendrava: Enable Accessibility for auto-paste"), hint)
            << notifications()[0];
    }
    EXPECT_EQ(desktop->events_named("injection-failed").size(), 4u);
    EXPECT_EQ(desktop->events_named("accessibility-required").size(), 1u);
    takes_pastes(true);
    ASSERT_TRUE(dictate(Trigger::toggle, "at last"));
    EXPECT_EQ(INJECT_FAIL_COUNT.load(), 0u) << "a toggle's success ends the run too";
}

}  // namespace
