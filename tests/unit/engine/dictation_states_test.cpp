// What the dictation's owner makes of an input in the state it finds: a
// press while busy, a release while the microphone still opens, a release
// too short to send, a trigger that did not start the dictation, the timed
// hide of the pill, and an exception in the middle of it all.
#include <gtest/gtest.h>

#include <future>

#include "engine/capture_state.h"
#include "dictation_fixture.h"
#include "engine/capture_control.h"

namespace {
using namespace std::chrono_literals;

using DictationStates = DictationTest;

constexpr Trigger HOTKEYS[] = {Trigger::push_to_talk, Trigger::toggle, Trigger::fn_key, Trigger::modifier_hold};

TEST_F(DictationStates, APressWhileProcessingIsRefusedAloudAndOpensNoMicrophone) {
    ASSERT_TRUE(recording_by(Trigger::push_to_talk));
    ASSERT_TRUE(speak_one_second());
    reply_text("slow words", {}, 1500);
    release(Trigger::push_to_talk);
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
    std::string log = logged([&] { command_pressed(app); settle(); });
    EXPECT_EQ(own_lines(log), std::vector<std::string>{"[Command] Blocked — previous transcription still processing"});
    EXPECT_EQ(desktop->events_named("recording-refused").back().payload, BUSY);

    log = logged([&] { EXPECT_EQ(wait_for_task(start_recording(app)).error(), BUSY); });
    EXPECT_EQ(own_lines(log), std::vector<std::string>{"[PTT] Blocked — previous transcription still processing"});

    EXPECT_EQ(fake_audio_input::streams_built(), 1u) << "the microphone was never opened again";
    ASSERT_TRUE(over());
    EXPECT_FALSE(calls_starting("pasteboard.write slow words").empty()) << "the first dictation went on to its paste";
    EXPECT_EQ(desktop->events_named("recording-started").size(), 1u);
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
        {Trigger::modifier_hold, End::withdrawn, true, "[PTT] Shortcut changed while held — recording dropped"},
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
    EXPECT_EQ(standin->requests("/transcribe").size(), 0u) << "nothing was uploaded";

    // The next dictation sends its own second of speech and nothing dropped before it.
    ASSERT_TRUE(dictate(Trigger::fn_key, "next"));
    Json uploads = standin->requests("/transcribe", 1);
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0]["parts"][0]["size"], 44 + 16000 * 2);
}

TEST_F(DictationStates, OnlyTheTriggerThatStartedTheDictationEndsIt) {
    ASSERT_TRUE(recording_by(Trigger::push_to_talk));
    ASSERT_TRUE(speak_one_second());
    std::string log = logged([&] {
        press(Trigger::fn_key, 3);
        press(Trigger::modifier_hold);
        press(Trigger::push_to_talk);  // an auto-repeat of the held shortcut
        press(Trigger::toggle);
        dictate_released(app, Trigger::fn_key, Release::held, 150ms);
        dictate_released(app, Trigger::modifier_hold, Release::too_short, 50ms);
        trigger_withdrawn(app, Trigger::modifier_hold);
        settle();
    });
    EXPECT_EQ(own_lines(log), std::vector<std::string>{}) << "a press while recording is no refusal, and other releases mean nothing";
    EXPECT_EQ(dictation_state(), DictationState::recording);
    EXPECT_EQ(DICTATION_MODE.load(), 0) << "an Fn press that starts nothing chooses no mode";
    EXPECT_EQ(fake_audio_input::streams_built(), 1u);
    EXPECT_TRUE(desktop->events_named("recording-refused").empty());

    reply_text("still mine");
    release(Trigger::push_to_talk);
    ASSERT_TRUE(over());
    EXPECT_FALSE(calls_starting("pasteboard.write still mine").empty());
}

TEST_F(DictationStates, ALoneDictationsPillGoesAbout800msAfterItsText) {
    ASSERT_TRUE(dictate(Trigger::push_to_talk, "alone"));
    ASSERT_TRUE(eventually([&] { return !indicator_visible(); }));
    auto results = desktop->sent_at("transcription-result");
    auto hides = desktop->pill_hides();
    ASSERT_EQ(results.size(), 1u);
    ASSERT_EQ(hides.size(), 1u);
    EXPECT_GE(ms_between(results[0], hides[0]), 800);
    EXPECT_LT(ms_between(results[0], hides[0]), 1500);
}

TEST_F(DictationStates, ASecondDictationWithin800msOfTheFirstTextKeepsItsPill) {
    ASSERT_TRUE(dictate(Trigger::push_to_talk, "first"));
    ASSERT_TRUE(recording_by(Trigger::push_to_talk));
    const SteadyTime first_text = desktop->sent_at("transcription-result").at(0);
    const SteadyTime second_start = desktop->sent_at("recording-started").at(1);
    ASSERT_LT(ms_between(first_text, second_start), 800) << "the second began too late to show anything";
    ASSERT_TRUE(speak_one_second());
    // The second's processing outlasts the first's 800 ms.
    reply_text("second", {}, 1000);
    release(Trigger::push_to_talk);
    ASSERT_TRUE(over());
    const SteadyTime second_text = desktop->sent_at("transcription-result").at(1);
    EXPECT_GE(ms_between(first_text, second_text), 800);
    EXPECT_TRUE(desktop->pill_hides().empty()) << "the first's timed hide did nothing";
    EXPECT_TRUE(indicator_visible());

    ASSERT_TRUE(eventually([&] { return !indicator_visible(); }));
    auto hides = desktop->pill_hides();
    ASSERT_EQ(hides.size(), 1u);
    EXPECT_GE(ms_between(second_text, hides[0]), 800) << "the second's own hide";
}

TEST_F(DictationStates, AStartFailingWithin800msOfTheLastTextHidesThatPill) {
    ASSERT_TRUE(dictate(Trigger::push_to_talk, "first"));
    ASSERT_TRUE(indicator_visible());
    fake_audio_input::set_device(std::nullopt);
    press(Trigger::push_to_talk);
    ASSERT_TRUE(over());
    const SteadyTime first_text = desktop->sent_at("transcription-result").at(0);
    const auto hides = desktop->pill_hides();
    ASSERT_EQ(hides.size(), 1u) << "the failed start took over the session and the first's timed hide";
    EXPECT_LT(ms_between(first_text, hides[0]), 800) << "hidden by the failure, not by the first's timer";
    EXPECT_FALSE(indicator_visible());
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
        {"bringing the application back before the Fn paste", Trigger::fn_key, "system.activate org.example.Editor",
         "system.activate org.example.Editor failed"},
        {"the spoken key after the paste", Trigger::modifier_hold, "system.press tab", "system.press tab failed"},
        {"the spoken key of a page stop", Trigger::page, "system.press tab", "system.press tab failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        use_new_desktop();
        std::string throwing = c.throwing_call;
        desktop->throw_on_show(throwing.empty());
        fake_system_events_throw_on(throwing);
        TakesThePasteLate front(Selection::clipboard, 0ms);
        std::string log = logged([&] {
            if (c.trigger == Trigger::page) {
                ASSERT_TRUE(wait_for_task(start_recording(app)));
                ASSERT_TRUE(speak_one_second());
                reply_text("some words", {"press_tab"});
                EXPECT_EQ(wait_for_task(stop_recording(app)).error(), "Dictation failed");
            } else {
                press(c.trigger);
                if (!throwing.empty()) {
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
