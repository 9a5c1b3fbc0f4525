// Command mode through its owner: the command shortcut's presses and the
// pages' start and stop, the selection read at the start and again at the
// stop, and every way a run ends early.
#include <gtest/gtest.h>

#include <functional>

#include "core/locked.h"
#include "dictation_fixture.h"
#include "shell/settings_state.h"
#include "shell/settings_store.h"

namespace {
using namespace std::chrono_literals;

class CommandMode : public DictationTest {
protected:
    void SetUp() override {
        DictationTest::SetUp();
        // The front application answers a copy with its selection.
        fake_keystrokes_on_chord([this](Chord chord) {
            if (chord != Chord::copy) return;
            if (auto selected = selection.copy()) fake_pasteboard_hold(*selected);
        });
    }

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

    void reply_instruction(const std::string& text) { script("/transcribe/raw", 200, Json{{"text", text}}); }

    // What the front application has selected; read by the copy on the blocking pool.
    Locked<std::optional<std::string>> selection;
};

TEST_F(CommandMode, NothingSelectedEndsTheRunBeforeItBegins) {
    auto started = wait_for_task(start_command_mode(app));
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(), "No text selected");
    EXPECT_EQ(dictation_state(), DictationState::idle);
    EXPECT_EQ(event_names(), std::vector<std::string>{"command-mode-error"});
    EXPECT_EQ(desktop->events().back().payload, "No text selected");

    std::string log = logged([&] {
        command_pressed(app);
        ASSERT_TRUE(eventually([&] { return desktop->events().size() == 2; }));
        ASSERT_TRUE(over());
    });
    EXPECT_TRUE(contains(log, "Command mode error: No text selected\n")) << log;
    EXPECT_EQ(fake_audio_input::streams_built(), 0u) << "no microphone for nothing to change";
    EXPECT_TRUE(calls_starting("sound.play Tink").empty());
}

TEST_F(CommandMode, TransformsTheSelectionAsItStandsAtTheStop) {
    enum class Driver { shortcut, page };
    for (Driver driver : {Driver::shortcut, Driver::page}) {
        SCOPED_TRACE(driver == Driver::page ? "page" : "shortcut");
        use_new_desktop();
        reset_fake_calls();
        standin->reset();
        selection.set("first draft");
        if (driver == Driver::page) ASSERT_TRUE(wait_for_task(start_command_mode(app)));
        else ASSERT_TRUE(recording_instruction());
        EXPECT_TRUE(command_mode_active());
        EXPECT_TRUE(dictation_recording());
        EXPECT_TRUE(indicator_visible());
        EXPECT_EQ(desktop->events_named("command-mode-started").back().payload, "first draft");
        ASSERT_TRUE(speak_one_second());
        selection.set("changed while speaking");
        reply_instruction("make it shorter");

        if (driver == Driver::page) {
            auto result = wait_for_task(stop_command_mode(app));
            ASSERT_TRUE(result) << result.error();
            EXPECT_EQ(*result, "(make it shorter) changed while speaking");
        } else {
            press_command_again();
        }
        ASSERT_TRUE(over());
        EXPECT_FALSE(command_mode_active());
        const std::string transformed = "(make it shorter) changed while speaking";
        EXPECT_EQ(desktop->events_named("command-mode-completed").back().payload, transformed);
        EXPECT_FALSE(calls_starting("pasteboard.write " + transformed).empty()) << "pasted over the selection";
        Json transform = standin->requests("/transform", 1);
        ASSERT_EQ(transform.size(), 1u);
        EXPECT_EQ(transform[0]["json"]["text"], "changed while speaking");
        EXPECT_EQ(transform[0]["json"]["instruction"], "make it shorter");

        // The pill stays 1600 ms after a transform.
        auto completed = desktop->sent_at("command-mode-completed").at(0);
        EXPECT_TRUE(indicator_visible());
        ASSERT_TRUE(eventually([&] { return !indicator_visible(); }));
        ASSERT_EQ(desktop->pill_hides().size(), 1u);
        EXPECT_GE(ms_between(completed, desktop->pill_hides()[0]), 1600);
    }
}

TEST_F(CommandMode, ABlankInstructionCallsNothingMoreAndLeavesTheSelectionAlone) {
    selection.set("keep me");
    fake_pasteboard_hold(std::string("on the clipboard"));
    ASSERT_TRUE(wait_for_task(start_command_mode(app)));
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
    EXPECT_EQ(standin->requests("/transform").size(), 0u);
    EXPECT_TRUE(calls_starting("keys.down").empty()) << "neither copied nor pasted";
    EXPECT_TRUE(calls_starting("pasteboard.write").empty());
    EXPECT_EQ(fake_pasteboard_text(), "on the clipboard");
    ASSERT_FALSE(desktop->events_named("command-mode-error").empty());
    EXPECT_EQ(desktop->events_named("command-mode-error").back().payload, "No instruction heard");
    EXPECT_TRUE(desktop->events_named("command-mode-completed").empty());
    EXPECT_FALSE(indicator_visible()) << "hidden at once";
    EXPECT_TRUE(over());
}

// The selection gone by the stop: transforming nothing would paste the
// service's answer to nothing where the cursor stands.
TEST_F(CommandMode, ASelectionGoneByTheStopIsNotTransformed) {
    selection.set("keep me");
    ASSERT_TRUE(recording_instruction());
    ASSERT_TRUE(speak_one_second());
    reply_instruction("make it shorter");
    selection.set(std::nullopt);
    std::string log = logged([&] {
        press_command_again();
        ASSERT_TRUE(over());
    });
    EXPECT_TRUE(contains(log, "Command mode error: No text selected\n")) << log;
    EXPECT_EQ(standin->requests("/transform").size(), 0u);
    EXPECT_TRUE(calls_starting("keys.down paste").empty()) << "something was pasted";
    ASSERT_FALSE(desktop->events_named("command-mode-error").empty());
    EXPECT_EQ(desktop->events_named("command-mode-error").back().payload, "No text selected");
    EXPECT_TRUE(desktop->events_named("command-mode-completed").empty());
    EXPECT_FALSE(indicator_visible()) << "hidden at once";
    EXPECT_FALSE(command_mode_active());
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
         [this] { script("/transcribe/raw", 500, Json{{"error", "recogniser down"}}); }, true,
         "recogniser down (HTTP 500)", "The speech service failed"},
        {"the sign-in refused",
         [this] { script("/transcribe/raw", 401, Json{{"error", "expired"}}); }, true, "expired (HTTP 401)",
         "The speech service refused your sign-in"},
        {"transform fails",
         [this] {
             reply_instruction("shorter");
             script("/transform", 422, Json{{"error", "instruction unclear"}});
         },
         true, "instruction unclear (HTTP 422)", "The speech service failed"},
        {"the microphone lost",
         [] { ASSERT_TRUE(fake_audio_input::raise_error("unplugged")); }, true,
         "Microphone lost during the recording: unplugged", "The microphone stopped during the recording"},
        {"paste refused",
         [this] {
             reply_instruction("shorter");
             fake_permissions_accessibility_answers({false});
         },
         true, "Accessibility permission required.", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        use_new_desktop();
        reset_fake_calls();
        fake_permissions_reset();
        selection.set("text");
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
        EXPECT_EQ(calls_starting("notification").size(), c.notification != nullptr ? 1u : 0u);
        EXPECT_FALSE(indicator_visible()) << "hidden at once";
        EXPECT_FALSE(command_mode_active());
        EXPECT_EQ(desktop->events_named("recording-stopped").size(), 1u);
        EXPECT_TRUE(desktop->events_named("command-mode-completed").empty());
    }
}

TEST_F(CommandMode, StartFailureLeavesNoMicrophone) {
    selection.set("text");
    fake_audio_input::fail_start("device busy");
    std::string log = logged([&] {
        command_pressed(app);
        ASSERT_TRUE(eventually([] { return fake_audio_input::streams_built() == 1; }));
        ASSERT_TRUE(over());
    });
    EXPECT_TRUE(contains(log, "Command mode error: device busy\n")) << log;
    EXPECT_EQ(calls_starting("notification").size(), 1u);
    EXPECT_EQ(calls_starting("notification Quendrava: The microphone could not be opened").size(), 1u);
    EXPECT_FALSE(command_mode_active());
    EXPECT_TRUE(desktop->events_named("command-mode-started").empty());
    fake_audio_input::reset();
    EXPECT_TRUE(recording_instruction()) << "the next press starts at once";
}

TEST_F(CommandMode, PageAnswersWhileARunIsOn) {
    selection.set("text");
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
    selection.set("text");
    ASSERT_TRUE(recording_instruction());
    for (Trigger trigger : {Trigger::push_to_talk, Trigger::toggle, Trigger::fn_key, Trigger::modifier_hold}) {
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
    press_command_again();
    ASSERT_TRUE(over());
    EXPECT_EQ(desktop->events_named("command-mode-completed").back().payload, "(shorter) text");
}

TEST_F(CommandMode, ACommandPressDuringADictationIsRefused) {
    selection.set("text");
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

}  // namespace

namespace {
TEST_F(CommandMode, WithTheOnDeviceEngineAndNoModelTheInstructionIsNotSent) {
    AppSettings settings = default_settings();
    settings.stt_provider = "local";
    SETTINGS.set(settings);
    selection.set(std::string("please send me the report"));
    std::string log = logged([&] {
        ASSERT_TRUE(recording_instruction());
        ASSERT_TRUE(speak_one_second());
        press_command_again();
        ASSERT_TRUE(over());
    });
    EXPECT_TRUE(standin->requests().empty()) << "the instruction's audio left the machine";
    EXPECT_TRUE(contains(log, "Command mode error: Quendrava Local needs its speech model")) << log;
    EXPECT_EQ(calls_starting("notification Quendrava: Quendrava Local needs its speech model").size(), 1u);
    EXPECT_TRUE(calls_starting("keys.down paste").empty()) << "the selection was replaced";
}
}  // namespace
