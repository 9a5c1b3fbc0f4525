// What the dictation's owner makes of an input in the state it finds: a
// press while busy or while the text goes in, a stop from another trigger
// than the one that started, a release while the microphone still opens, a
// release too short to send, a withdrawn trigger, the timed hide of the pill,
// and an exception in the middle of it all.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>

#include "dictation_fixture.h"
#include "engine/capture_state.h"

namespace {
using namespace std::chrono_literals;

using DictationStates = DictationTest;

TEST_F(DictationStates, APressWhileProcessingIsRefusedAloudAndOpensNoMicrophone) {
    ASSERT_TRUE(recording_by(Trigger::push_to_talk));
    ASSERT_TRUE(speak_one_second());
    fake_speech_hold(SpeechCall::transcribe);
    reply_text("slow words");
    release(Trigger::push_to_talk);
    ASSERT_TRUE(transcription_sent());
    ASSERT_EQ(dictation_state(), DictationState::processing);

    const std::string BUSY = "Still processing previous recording";
    std::size_t refusals = 0;
    for (Trigger trigger : HOTKEYS) {
        SCOPED_TRACE(trigger_name(trigger));
        std::string log = logged([&] { press(trigger); });
        EXPECT_EQ(own_lines(log), std::vector<std::string>{"[PTT] Blocked — previous transcription still processing"});
        auto refused = desktop->events_named("recording-refused");
        ASSERT_EQ(refused.size(), ++refusals);
        EXPECT_EQ(refused.back().payload, BUSY);
    }
    std::string log = logged([&] {
        command_pressed(app);
        settle();
    });
    EXPECT_EQ(own_lines(log), std::vector<std::string>{"[Command] Blocked — previous transcription still processing"});
    EXPECT_EQ(desktop->events_named("recording-refused").back().payload, BUSY);

    log = logged([&] { EXPECT_EQ(wait_for_task(start_recording(app)).error(), BUSY); });
    EXPECT_EQ(own_lines(log), std::vector<std::string>{"[PTT] Blocked — previous transcription still processing"});

    fake_speech_let_go(SpeechCall::transcribe);
    ASSERT_TRUE(over());
    EXPECT_EQ(fake_audio_input::streams_built(), 1u) << "the microphone was never opened again";
    EXPECT_FALSE(calls_starting("pasteboard.write slow words").empty()) << "the first dictation went on to its paste";
    EXPECT_EQ(desktop->events_named("recording-started").size(), 1u);
}

TEST_F(DictationStates, APressWhileTheTextGoesInStartsTheNextDictationOnceItIsIn) {
    struct Case {
        const char* name;
        Trigger trigger;
        bool let_go_during_paste;  // pressed and let go before the paste was done
        bool starts;
    };
    const Case cases[] = {
        {"push-to-talk held on", Trigger::push_to_talk, false, true},
        {"a toggle press", Trigger::toggle, false, true},
        {"an Fn press", Trigger::fn_key, false, true},
        {"push-to-talk tapped during the paste", Trigger::push_to_talk, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        use_new_desktop();
        reset_fake_calls();
        fake_audio_input::reset();
        // The press comes the moment the window asks for the text.
        fake_keystrokes_on_chord([&](Chord chord) {
            if (chord != Chord::paste) return;
            fake_pasteboard_hand_out(Selection::clipboard);
            dictate_pressed(app, c.trigger);
            if (c.let_go_during_paste) dictate_released(app, c.trigger, Release::too_short, 20ms);
        });
        ASSERT_TRUE(recording_by(Trigger::toggle));
        ASSERT_TRUE(speak_one_second());
        reply_text("first");
        release(Trigger::toggle);
        if (c.starts) {
            ASSERT_TRUE(in_state(DictationState::recording));
            EXPECT_EQ(fake_audio_input::streams_built(), 2u);
            EXPECT_TRUE(desktop->events_named("recording-refused").empty()) << "no Busy";
            auto calls = fake_call_names();
            auto pasted = std::find(calls.begin(), calls.end(), "pasteboard.handed-out");
            auto second_pill = std::find(pasted, calls.end(), "sound.play Tink");
            EXPECT_NE(second_pill, calls.end()) << "the second start comes after the first text is in";
            fake_keystrokes_on_chord(nullptr);
            release(c.trigger);
            EXPECT_TRUE(over());
        } else {
            ASSERT_TRUE(over());
            EXPECT_EQ(fake_audio_input::streams_built(), 1u) << "nothing is left to start";
        }
        EXPECT_EQ(desktop->events_named("injection-success").at(0).payload, "first");
    }
}

TEST_F(DictationStates, AnyTriggersStopEndsTheRecordingWhoeverStartedIt) {
    struct Case {
        Trigger starter;
        Trigger stopper;
        const char* stop_line;
    };
    const Case cases[] = {
        {Trigger::page, Trigger::push_to_talk, "[PTT] Release — stop + transcribe + inject"},
        {Trigger::page, Trigger::toggle, "[Toggle] Press — stop + transcribe + inject"},
        {Trigger::page, Trigger::fn_key, "[Fn PTT] Released — stop + transcribe + inject"},
        {Trigger::page, Trigger::modifier_hold, "[ModHold] Released — stop + transcribe + inject"},
        // The shortcut switched from toggle to push-to-talk while it records.
        {Trigger::toggle, Trigger::push_to_talk, "[PTT] Release — stop + transcribe + inject"},
        {Trigger::push_to_talk, Trigger::fn_key, "[Fn PTT] Released — stop + transcribe + inject"},
        {Trigger::fn_key, Trigger::push_to_talk, "[PTT] Release — stop + transcribe + inject"},
        {Trigger::modifier_hold, Trigger::toggle, "[Toggle] Press — stop + transcribe + inject"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(trigger_name(c.starter)) + " stopped by " + trigger_name(c.stopper));
        use_new_desktop();
        reset_fake_calls();
        fake_audio_input::reset();
        if (c.starter == Trigger::page) {
            ASSERT_TRUE(wait_for_task(start_recording(app)));
        } else {
            ASSERT_TRUE(recording_by(c.starter));
        }
        ASSERT_TRUE(speak_one_second());
        reply_text("stopped by another");
        std::string log = logged([&] {
            // The held trigger's press means nothing yet; its release is its stop.
            if (c.stopper != Trigger::toggle) press(c.stopper);
            EXPECT_EQ(dictation_state(), DictationState::recording);
            release(c.stopper);
            ASSERT_TRUE(over());
        });
        EXPECT_TRUE(contains(log, std::string(c.stop_line) + "\n")) << log;
        EXPECT_EQ(desktop->events_named("injection-success").size(), 1u) << "pasted, as the stopper's own dictation";
        EXPECT_EQ(fake_audio_input::streams_built(), 1u);
    }
}

TEST_F(DictationStates, ARecordingPressesOfHeldTriggersNeitherStopNorRestartIt) {
    ASSERT_TRUE(recording_by(Trigger::push_to_talk));
    ASSERT_TRUE(speak_one_second());
    std::string log = logged([&] {
        press(Trigger::fn_key, 3);
        press(Trigger::modifier_hold);
        press(Trigger::push_to_talk);  // an auto-repeat of the held shortcut
        trigger_withdrawn(app, Trigger::modifier_hold);
        settle();
    });
    EXPECT_EQ(own_lines(log), std::vector<std::string>{});
    EXPECT_EQ(dictation_state(), DictationState::recording);
    EXPECT_EQ(DICTATION_MODE.load(), 0) << "an Fn press that starts nothing chooses no mode";
    EXPECT_EQ(fake_audio_input::streams_built(), 1u);
    EXPECT_TRUE(desktop->events_named("recording-refused").empty());

    // A too-short release of another trigger is still a stop: it did not start this one.
    reply_text("still mine");
    dictate_released(app, Trigger::modifier_hold, Release::too_short, 50ms);
    ASSERT_TRUE(over());
    EXPECT_EQ(desktop->events_named("injection-success").at(0).payload, "still mine");
}

TEST_F(DictationStates, AReleaseWhileTheMicrophoneOpensStopsThatRecordingOnceItIsOpen) {
    const std::pair<Trigger, const char*> cases[] = {
        {Trigger::push_to_talk, "[Inject] stop_recording error: No audio recorded"},
        {Trigger::toggle, "Failed to stop: No audio recorded"},
        {Trigger::fn_key, "Fn stop error: No audio recorded"},
        {Trigger::modifier_hold, "ModHold stop error: No audio recorded"},
    };
    for (const auto& [trigger, line] : cases) {
        SCOPED_TRACE(trigger_name(trigger));
        use_new_desktop();
        fake_audio_input::hold_starts();
        std::string log = logged([&] {
            press(trigger);
            ASSERT_TRUE(fake_audio_input::wait_for_held_start(5s));
            release(trigger);
            EXPECT_EQ(dictation_state(), DictationState::starting) << "the stop waits for the open";
            fake_audio_input::release_starts();
            ASSERT_TRUE(over());
        });
        // "No audio recorded", not "No audio buffer available": the stop took the capture just opened.
        EXPECT_TRUE(contains(log, std::string(line) + "\n")) << log;
        EXPECT_FALSE(indicator_visible());
        EXPECT_EQ(event_names(), (std::vector<std::string>{"recording-started", "recording-stopped", "recording-stopped"}));
    }
}

TEST_F(DictationStates, APageStopWhileThePageStartOpensTheMicrophoneWaitsForIt) {
    fake_audio_input::hold_starts();
    auto started = std::async(std::launch::async, [&] { return wait_for_task(start_recording(app)); });
    ASSERT_TRUE(fake_audio_input::wait_for_held_start(5s));
    auto stopped = std::async(std::launch::async, [&] { return wait_for_task(stop_recording(app)); });
    settle();
    EXPECT_EQ(dictation_state(), DictationState::starting);
    fake_audio_input::release_starts();
    EXPECT_TRUE(started.get());
    auto text = stopped.get();
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error(), "No audio recorded") << "not \"Not recording\": it found the recording once open";
    EXPECT_TRUE(over());
}

TEST_F(DictationStates, ATooShortHoldOrAWithdrawnTriggerDropsTheRecording) {
    enum class End { too_short, withdrawn };
    struct Case {
        Trigger trigger;
        End end;
        bool while_opening;
        const char* line;
    };
    const Case cases[] = {
        {Trigger::fn_key, End::too_short, false, "[Fn PTT] Released after 60ms — too short, recording dropped"},
        {Trigger::modifier_hold, End::too_short, false, "[ModHold] Released after 60ms — too short, recording dropped"},
        {Trigger::fn_key, End::too_short, true, "[Fn PTT] Released after 60ms — too short, recording dropped"},
        {Trigger::modifier_hold, End::too_short, true, "[ModHold] Released after 60ms — too short, recording dropped"},
        {Trigger::modifier_hold, End::withdrawn, false, "[PTT] Shortcut changed while held — recording dropped"},
        {Trigger::push_to_talk, End::withdrawn, false, "[PTT] Shortcut changed while held — recording dropped"},
        {Trigger::push_to_talk, End::withdrawn, true, "[PTT] Shortcut changed while held — recording dropped"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(trigger_name(c.trigger)) + (c.end == End::withdrawn ? " withdrawn" : " too short") +
                     (c.while_opening ? " while the microphone opens" : " while recording"));
        use_new_desktop();
        reset_fake_calls();
        std::string log = logged([&] {
            if (c.while_opening) {
                fake_audio_input::hold_starts();
                press(c.trigger);
                ASSERT_TRUE(fake_audio_input::wait_for_held_start(5s));
            } else {
                ASSERT_TRUE(recording_by(c.trigger));
                ASSERT_TRUE(speak_one_second());
            }
            if (c.end == End::too_short) dictate_released(app, c.trigger, Release::too_short, 60ms);
            else trigger_withdrawn(app, c.trigger);
            settle();
            if (c.while_opening) fake_audio_input::release_starts();
            ASSERT_TRUE(over());
        });
        EXPECT_TRUE(contains(log, std::string(c.line) + "\n")) << log;
        EXPECT_FALSE(contains(log, "[PTT] Mode: ")) << "nothing was processed: " << log;
        EXPECT_FALSE(indicator_visible());
        EXPECT_EQ(event_names(), (std::vector<std::string>{"recording-started", "recording-stopped"}));
        EXPECT_TRUE(calls_starting("sound.play Purr").empty());
        EXPECT_FALSE(AUDIO_BUFFER.copy()) << "the clip is gone";
    }
    EXPECT_TRUE(fake_speech_requests().empty()) << "nothing was sent";

    // The next dictation sends its own second of speech and nothing dropped before it.
    ASSERT_TRUE(dictate(Trigger::fn_key, "next"));
    auto sent = fake_speech_requests(SpeechCall::transcribe);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].samples, 16000u);
}

TEST_F(DictationStates, ALoneDictationsPillGoes800msAfterItsText) {
    ASSERT_TRUE(dictate(Trigger::push_to_talk, "alone"));
    const SteadyTime text_at = desktop->sent_at("transcription-result").at(0);
    clock.advance_to(text_at + 799ms);
    settle();
    EXPECT_TRUE(indicator_visible());
    clock.advance_to(text_at + 800ms);
    ASSERT_TRUE(eventually([&] { return !indicator_visible(); }));
    EXPECT_EQ(desktop->pill_hides().size(), 1u);
}

TEST_F(DictationStates, ASecondDictationWithin800msOfTheFirstTextKeepsItsPill) {
    ASSERT_TRUE(dictate(Trigger::push_to_talk, "first"));
    clock.advance(300ms);
    ASSERT_TRUE(recording_by(Trigger::push_to_talk));
    ASSERT_TRUE(speak_one_second());
    fake_speech_hold(SpeechCall::transcribe);
    reply_text("second");
    release(Trigger::push_to_talk);
    ASSERT_TRUE(transcription_sent());
    // The second's processing outlasts the first's 800 ms.
    clock.advance(1000ms);
    settle();
    EXPECT_TRUE(desktop->pill_hides().empty()) << "the first's timed hide did nothing";
    EXPECT_TRUE(indicator_visible());
    fake_speech_let_go(SpeechCall::transcribe);
    ASSERT_TRUE(over());

    const SteadyTime second_text = desktop->sent_at("transcription-result").at(1);
    clock.advance_to(second_text + 799ms);
    settle();
    EXPECT_TRUE(indicator_visible());
    clock.advance_to(second_text + 800ms);
    ASSERT_TRUE(eventually([&] { return !indicator_visible(); }));
    EXPECT_EQ(desktop->pill_hides().size(), 1u) << "the second's own hide";
}

TEST_F(DictationStates, AStartFailingWithin800msOfTheLastTextHidesThatPill) {
    ASSERT_TRUE(dictate(Trigger::push_to_talk, "first"));
    ASSERT_TRUE(indicator_visible());
    fake_audio_input::set_device(std::nullopt);
    press(Trigger::push_to_talk);
    ASSERT_TRUE(over());
    ASSERT_EQ(desktop->pill_hides().size(), 1u) << "hidden by the failure";
    EXPECT_FALSE(indicator_visible());
    clock.advance(1s);
    settle();
    EXPECT_EQ(desktop->pill_hides().size(), 1u) << "the first's timed hide did nothing";
}

TEST_F(DictationStates, AnExceptionInsideADictationLeavesNothingBehind) {
    struct Case {
        const char* name;
        Trigger trigger;
        const char* throwing_call;  // a fake system-events call, or "" for the shell's show_window
        const char* what;
    };
    const Case cases[] = {
        {"showing the pill with the microphone open", Trigger::push_to_talk, "", "show_window threw"},
        {"reading the window in front at the press", Trigger::fn_key, "system.window", "system.window failed"},
        {"the spoken key after the paste", Trigger::modifier_hold, "system.press tab", "system.press tab failed"},
        {"the spoken key of a page stop", Trigger::page, "system.press tab", "system.press tab failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        use_new_desktop();
        std::string throwing = c.throwing_call;
        desktop->throw_on_show(throwing.empty());
        fake_system_events_throw_on(throwing);
        std::string log = logged([&] {
            if (c.trigger == Trigger::page) {
                ASSERT_TRUE(wait_for_task(start_recording(app)));
                ASSERT_TRUE(speak_one_second());
                reply_text("some words", {"press_tab"});
                EXPECT_EQ(wait_for_task(stop_recording(app)).error(), "Dictation failed");
            } else {
                press(c.trigger);
                if (throwing.starts_with("system.press")) {
                    ASSERT_TRUE(in_state(DictationState::recording));
                    ASSERT_TRUE(speak_one_second());
                    reply_text("some words", {"press_tab"});
                    release(c.trigger);
                }
            }
            ASSERT_TRUE(over());
        });
        EXPECT_TRUE(contains(log, std::string("[PTT] Dictation failed: ") + c.what + "\n")) << log;
        EXPECT_FALSE(indicator_visible()) << "hidden at once";
        EXPECT_EQ(event_names().back(), "recording-stopped");

        desktop->throw_on_show(false);
        fake_system_events_throw_on("");
        EXPECT_TRUE(dictate(Trigger::push_to_talk, "more")) << "the next dictation is accepted";
        EXPECT_EQ(desktop->events_named("transcription-result").back().payload, "more");
    }
}

}  // namespace
