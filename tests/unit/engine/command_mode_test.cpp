// Command mode through its owner: the command shortcut's presses and the
// pages' start and stop, the selection and window read once at the start,
// where the result goes when that window moved or went, and every way a run
// ends early.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "dictation_fixture.h"
#include "shell/settings_state.h"
#include "shell/settings_store.h"

namespace {
using namespace std::chrono_literals;

class CommandMode : public DictationTest {
protected:
    // A run by the command shortcut, its instruction being recorded.
    bool recording_instruction() {
        command_pressed(app);
        settle();
        return in_state(DictationState::command_recording);
    }

    // The instruction's end by the command shortcut.
    void press_command_again() {
        command_pressed(app);
        settle();
    }

    static void reply_instruction(const std::string& text) { fake_speech_reply(SpeechCall::transcribe_raw, text); }
    static void reply_transformed(const std::string& text) { fake_speech_reply(SpeechCall::transform, text); }
};

enum class Driver { shortcut, page };
const char* driver_name(Driver driver) { return driver == Driver::page ? "page" : "shortcut"; }

TEST_F(CommandMode, NothingSelectedRecordsNothingAndSaysSoOnThePillAndInANotice) {
    for (Driver driver : {Driver::page, Driver::shortcut}) {
        SCOPED_TRACE(driver_name(driver));
        use_new_desktop();
        reset_fake_calls();
        std::string log = logged([&] {
            if (driver == Driver::page) {
                auto started = wait_for_task(start_command_mode(app));
                ASSERT_FALSE(started);
                EXPECT_EQ(started.error(), "No text selected");
            } else {
                command_pressed(app);
                settle();
            }
            ASSERT_TRUE(over());
        });
        EXPECT_TRUE(contains(log, "Command mode error: No text selected\n")) << log;
        EXPECT_EQ(event_names(), std::vector<std::string>{"command-mode-error"});
        EXPECT_EQ(desktop->events().back().payload, "No text selected");
        EXPECT_EQ(fake_audio_input::streams_built(), 0u) << "no microphone for nothing to change";
        EXPECT_TRUE(calls_starting("sound.play").empty());
        EXPECT_EQ(notifications(), (std::vector<std::string>{
                                       "notification Quendrava: Nothing selected: select the text to change, then "
                                       "press the command shortcut."}));
        // The pill shows it for a moment.
        EXPECT_TRUE(indicator_visible());
        clock.advance(1199ms);
        EXPECT_TRUE(indicator_visible());
        clock.advance(1ms);
        EXPECT_TRUE(eventually([&] { return !indicator_visible(); }));
    }
    select_in(EDITOR, "now there is");
    EXPECT_TRUE(recording_instruction()) << "the next press starts at once";
}

TEST_F(CommandMode, TransformsTheSelectionReadAtTheStartAndPastesItIntoThatWindow) {
    struct Case {
        Driver driver;
        bool switch_window;  // the user went to the browser while speaking
    };
    const Case cases[] = {{Driver::shortcut, false}, {Driver::page, false}, {Driver::shortcut, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(driver_name(c.driver)) + (c.switch_window ? ", window switched" : ""));
        use_new_desktop();
        reset_fake_calls();
        fake_speech_reset();
        focus(EDITOR);
        select_in(EDITOR, "first draft");
        if (c.driver == Driver::page) ASSERT_TRUE(wait_for_task(start_command_mode(app)));
        else ASSERT_TRUE(recording_instruction());
        EXPECT_TRUE(command_mode_active());
        EXPECT_TRUE(dictation_recording());
        EXPECT_TRUE(indicator_visible());
        EXPECT_EQ(desktop->events_named("command-mode-started").back().payload, "first draft");
        ASSERT_TRUE(speak_one_second());
        // What is selected elsewhere by the stop does not count.
        select_in(BROWSER, "selected elsewhere meanwhile");
        if (c.switch_window) focus(BROWSER);
        reply_instruction("make it shorter");
        reply_transformed("draft");

        if (c.driver == Driver::page) {
            auto result = wait_for_task(stop_command_mode(app));
            ASSERT_TRUE(result) << result.error();
            EXPECT_EQ(*result, "draft");
        } else {
            press_command_again();
        }
        ASSERT_TRUE(over());
        EXPECT_FALSE(command_mode_active());
        auto transform = fake_speech_requests(SpeechCall::transform);
        ASSERT_EQ(transform.size(), 1u);
        EXPECT_EQ(transform[0].text, "first draft");
        EXPECT_EQ(transform[0].second, "make it shorter");
        // Read at the start; only checked again, in the editor, before it is replaced.
        auto calls = fake_call_names();
        auto first_copy = std::find(calls.begin(), calls.end(), "keys.down copy");
        auto check = std::find(std::next(first_copy), calls.end(), "keys.down copy");
        ASSERT_NE(check, calls.end());
        EXPECT_LT(std::find(calls.begin(), calls.end(), "sound.play Tink"), check) << "a second read at the start";
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "keys.down copy"), 2);
        EXPECT_LT(check, std::find(calls.begin(), calls.end(), "keys.down paste"));
        EXPECT_EQ(calls_starting("sound.play"), (std::vector<std::string>{"sound.play Tink", "sound.play Purr"}));
        EXPECT_EQ(event_names(), (std::vector<std::string>{"command-mode-started", "recording-stopped",
                                                           "injection-success", "command-mode-completed"}));
        EXPECT_EQ(desktop->events_named("command-mode-completed").back().payload, "draft");
        EXPECT_FALSE(calls_starting("pasteboard.write draft").empty());
        EXPECT_EQ(calls_starting("system.activate_window"),
                  c.switch_window ? std::vector<std::string>{"system.activate_window 8 org.example.Editor"}
                                  : std::vector<std::string>{})
            << "back to the window whose text it was";
        EXPECT_TRUE(notifications().empty());

        // The pill stays 1600 ms after a transform.
        clock.advance(1599ms);
        EXPECT_TRUE(indicator_visible());
        clock.advance(1ms);
        EXPECT_TRUE(eventually([&] { return !indicator_visible(); }));
    }
}

TEST_F(CommandMode, AResultWhoseWindowIsGoneStaysOnTheClipboardWithANotice) {
    select_in(EDITOR, "first draft");
    fake_pasteboard_hold(std::string("the user's own"));
    ASSERT_TRUE(recording_instruction());
    ASSERT_TRUE(speak_one_second());
    reply_instruction("shorter");
    reply_transformed("draft");
    close_editor();
    std::string log = logged([&] {
        press_command_again();
        ASSERT_TRUE(over());
    });
    EXPECT_TRUE(contains(log, "[Inject] The window you dictated into was closed — text left on the clipboard")) << log;
    EXPECT_TRUE(calls_starting("keys.down paste").empty()) << "nothing went into the browser";
    EXPECT_EQ(notifications(), (std::vector<std::string>{"notification Quendrava: The window you dictated into was "
                                                         "closed: the text is on the clipboard."}));
    EXPECT_EQ(desktop->events_named("command-mode-completed").back().payload, "draft") << "the pages keep the result";
    clock.advance(2s);
    settle();
    EXPECT_EQ(fake_pasteboard_text(), "draft") << "no restore over it";
}

// Another window's selection takes the editor's away (GTK drops its selection
// with the PRIMARY one): pasted at the bare cursor, the result would stand
// beside the text it was to replace.
TEST_F(CommandMode, AResultWhoseSelectionIsGoneStaysOnTheClipboardWithANotice) {
    select_in(EDITOR, "first draft");
    ASSERT_TRUE(recording_instruction());
    ASSERT_TRUE(speak_one_second());
    reply_instruction("shorter");
    reply_transformed("draft");
    select_in(EDITOR, std::nullopt);
    std::string log = logged([&] {
        press_command_again();
        ASSERT_TRUE(over());
    });
    EXPECT_TRUE(contains(log, "[Inject] The selected text is no longer selected — text left on the clipboard\n"))
        << log;
    EXPECT_TRUE(calls_starting("keys.down paste").empty());
    EXPECT_EQ(notifications(), (std::vector<std::string>{"notification Quendrava: The text you selected is no longer "
                                                         "selected: the changed text is on the clipboard."}));
    EXPECT_EQ(desktop->events_named("command-mode-completed").back().payload, "draft");
    clock.advance(5s);
    settle();
    EXPECT_EQ(fake_pasteboard_text(), "draft");
}

TEST_F(CommandMode, ABlankInstructionCallsNothingMoreAndLeavesTheSelectionAlone) {
    select_in(EDITOR, "keep me");
    fake_pasteboard_hold(std::string("on the clipboard"));
    ASSERT_TRUE(wait_for_task(start_command_mode(app)));
    clock.advance(2s);  // the copy's restore is done
    ASSERT_TRUE(speak_one_second());
    reply_instruction(" \n ");
    reset_fake_calls();
    std::expected<std::string, std::string> result;
    std::string log = logged([&] { result = wait_for_task(stop_command_mode(app)); });
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "No instruction heard");
    EXPECT_EQ(missing_in_order(log, {"[Command] No instruction heard — the selection is left as it was",
                                     "Command mode error: No instruction heard"}),
              "");
    EXPECT_TRUE(fake_speech_requests(SpeechCall::transform).empty());
    EXPECT_TRUE(calls_starting("keys.down").empty()) << "neither copied nor pasted";
    EXPECT_TRUE(calls_starting("pasteboard.write").empty());
    EXPECT_EQ(fake_pasteboard_text(), "on the clipboard");
    EXPECT_EQ(desktop->events_named("command-mode-error").back().payload, "No instruction heard");
    EXPECT_TRUE(desktop->events_named("command-mode-completed").empty());
    EXPECT_FALSE(indicator_visible()) << "hidden at once";
    EXPECT_TRUE(over());
}

TEST_F(CommandMode, AFailedStepEndsTheRunWithNoMicrophoneAndNoPill) {
    struct Case {
        const char* name;
        std::function<void()> arrange;  // once the instruction is being recorded
        bool speak;
        const char* error;         // the "Command mode error: " line
        const char* notification;  // the run's one notification, or none
    };
    const Case cases[] = {
        {"nothing spoken", [] {}, false, "No audio recorded", nullptr},
        {"recognition fails",
         [] { fake_speech_fail(SpeechCall::transcribe_raw, {CloudFailure::service, "recogniser down (HTTP 500)"}); },
         true, "recogniser down (HTTP 500)", "The speech service failed"},
        {"the sign-in refused",
         [] { fake_speech_fail(SpeechCall::transcribe_raw, {CloudFailure::sign_in, "expired (HTTP 401)"}); },
         true, "expired (HTTP 401)", "The speech service refused your sign-in"},
        {"transform fails",
         [] {
             reply_instruction("shorter");
             fake_speech_fail(SpeechCall::transform, {CloudFailure::service, "instruction unclear (HTTP 422)"});
         },
         true, "instruction unclear (HTTP 422)", "The speech service failed"},
        {"the microphone lost", [] { ASSERT_TRUE(fake_audio_input::raise_error("unplugged")); }, true,
         "Microphone lost during the recording: unplugged", "The microphone stopped during the recording"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        use_new_desktop();
        reset_fake_calls();
        fake_speech_reset();
        select_in(EDITOR, "text");
        ASSERT_TRUE(recording_instruction());
        if (c.speak) {
            ASSERT_TRUE(speak_one_second());
        }
        c.arrange();
        std::string log = logged([&] {
            press_command_again();
            ASSERT_TRUE(over());
        });
        EXPECT_TRUE(contains(log, std::string("Command mode error: ") + c.error)) << log;
        if (c.notification != nullptr) {
            EXPECT_EQ(calls_starting(std::string("notification Quendrava: ") + c.notification).size(), 1u);
        }
        EXPECT_EQ(notifications().size(), c.notification != nullptr ? 1u : 0u);
        EXPECT_FALSE(indicator_visible()) << "hidden at once";
        EXPECT_FALSE(command_mode_active());
        EXPECT_EQ(desktop->events_named("recording-stopped").size(), 1u);
        EXPECT_TRUE(desktop->events_named("command-mode-completed").empty());
        EXPECT_TRUE(calls_starting("keys.down paste").empty());
    }
}

TEST_F(CommandMode, AResultTheWindowDidNotTakeIsKeptOnTheClipboardAndNoSuccess) {
    select_in(EDITOR, "text");
    ASSERT_TRUE(recording_instruction());
    ASSERT_TRUE(speak_one_second());
    reply_instruction("shorter");
    reply_transformed("short");
    takes_pastes(false);
    std::string log = logged([&] {
        press_command_again();
        ASSERT_TRUE(over());
    });
    EXPECT_FALSE(contains(log, "[Inject] SUCCESS")) << log;
    EXPECT_TRUE(desktop->events_named("injection-success").empty());
    EXPECT_EQ(desktop->events_named("injection-failed").size(), 1u);
    EXPECT_EQ(notifications().size(), 1u);
    EXPECT_EQ(calls_starting("notification Quendrava: The window did not take the text").size(), 1u);
    clock.advance(2s);
    settle();
    EXPECT_EQ(fake_pasteboard_text(), "short") << "the result, not the selection, is on the clipboard";
}

TEST_F(CommandMode, StartFailureLeavesNoMicrophone) {
    select_in(EDITOR, "text");
    fake_audio_input::fail_start("device busy");
    std::string log = logged([&] {
        command_pressed(app);
        ASSERT_TRUE(eventually([] { return fake_audio_input::streams_built() == 1; }));
        ASSERT_TRUE(over());
    });
    EXPECT_TRUE(contains(log, "Command mode error: device busy\n")) << log;
    EXPECT_EQ(notifications().size(), 1u);
    EXPECT_EQ(calls_starting("notification Quendrava: The microphone could not be opened").size(), 1u);
    EXPECT_FALSE(command_mode_active());
    EXPECT_TRUE(desktop->events_named("command-mode-started").empty());
    fake_audio_input::reset();
    EXPECT_TRUE(recording_instruction()) << "the next press starts at once";
}

TEST_F(CommandMode, PageAnswersWhileARunIsOn) {
    select_in(EDITOR, "text");
    ASSERT_TRUE(wait_for_task(start_command_mode(app)));
    EXPECT_EQ(wait_for_task(start_command_mode(app)).error(), "Command mode already active");
    EXPECT_EQ(wait_for_task(start_recording(app)).error(), "Already recording");
    EXPECT_EQ(wait_for_task(stop_recording(app)).error(), "Not recording");
    EXPECT_TRUE(command_mode_active());
    // The first stop ends the run (and fails: nothing was spoken), the second finds none.
    EXPECT_EQ(wait_for_task(stop_command_mode(app)).error(), "No audio recorded");
    EXPECT_EQ(wait_for_task(stop_command_mode(app)).error(), "Command mode not active");
}

TEST_F(CommandMode, ADictatePressDuringARunIsRefused) {
    select_in(EDITOR, "text");
    ASSERT_TRUE(recording_instruction());
    for (Trigger trigger : HOTKEYS) {
        SCOPED_TRACE(trigger_name(trigger));
        std::string log = logged([&] { press(trigger); });
        EXPECT_EQ(own_lines(log), std::vector<std::string>{"[PTT] Blocked — command mode active"});
        EXPECT_EQ(desktop->events_named("recording-refused").back().payload, "Command mode active");
    }
    EXPECT_EQ(desktop->events_named("recording-refused").size(), 4u);
    EXPECT_EQ(fake_audio_input::streams_built(), 1u);
    EXPECT_EQ(dictation_state(), DictationState::command_recording) << "the run goes on";

    ASSERT_TRUE(speak_one_second());
    reply_instruction("shorter");
    reply_transformed("short");
    press_command_again();
    ASSERT_TRUE(over());
    EXPECT_EQ(desktop->events_named("command-mode-completed").back().payload, "short");
}

TEST_F(CommandMode, ACommandPressDuringADictationIsRefused) {
    select_in(EDITOR, "text");
    ASSERT_TRUE(recording_by(Trigger::push_to_talk));
    std::string log = logged([&] { press_command_again(); });
    EXPECT_EQ(own_lines(log), std::vector<std::string>{"[Command] Blocked — a dictation is recording"});
    ASSERT_EQ(desktop->events_named("recording-refused").size(), 1u);
    EXPECT_EQ(desktop->events_named("recording-refused").back().payload, "Dictation in progress");
    EXPECT_EQ(dictation_state(), DictationState::recording);
    EXPECT_TRUE(calls_starting("keys.down copy").empty()) << "the selection is not read";

    ASSERT_TRUE(speak_one_second());
    reply_text("dictated");
    release(Trigger::push_to_talk);
    ASSERT_TRUE(over());
    EXPECT_FALSE(calls_starting("pasteboard.write dictated").empty());
}

TEST_F(CommandMode, OnTheDeviceTheInstructionIsRecognisedThereOrNotAtAll) {
    AppSettings settings = default_settings();
    settings.stt_provider = "local";
    SETTINGS.set(settings);
    select_in(EDITOR, std::string("please send me the report"));

    // No model: nothing leaves the machine and the selection stays.
    std::string log = logged([&] {
        ASSERT_TRUE(recording_instruction());
        ASSERT_TRUE(speak_one_second());
        press_command_again();
        ASSERT_TRUE(over());
    });
    EXPECT_TRUE(fake_speech_requests().empty()) << "the instruction's audio left the machine";
    EXPECT_TRUE(contains(log, "Command mode error: Quendrava Local needs its speech model")) << log;
    EXPECT_EQ(calls_starting("notification Quendrava: Quendrava Local needs its speech model").size(), 1u);
    EXPECT_TRUE(calls_starting("keys.down paste").empty()) << "the selection was replaced";

    // With the model, the instruction is heard on the device; only the transform goes out.
    fake_speech_model_loaded(true);
    fake_speech_recognise(std::string("shorter"));
    reply_transformed("send the report");
    ASSERT_TRUE(recording_instruction());
    ASSERT_TRUE(speak_one_second());
    press_command_again();
    ASSERT_TRUE(over());
    auto sent = fake_speech_requests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].call, SpeechCall::local);
    EXPECT_EQ(sent[0].samples, 16000u);
    EXPECT_EQ(sent[1].call, SpeechCall::transform);
    EXPECT_EQ(sent[1].second, "shorter");
    EXPECT_EQ(desktop->events_named("command-mode-completed").back().payload, "send the report");
}

}  // namespace
