#include <gtest/gtest.h>

#include <future>

#include "core/runtime.h"
#include "dictation_fixture.h"
#include "engine/recording_session.h"

namespace {
using namespace std::chrono_literals;

TEST(DictationMode, NamesAndFlags) {
    struct Case {
        std::uint8_t mode;
        std::string_view name;
        bool translate, rewrite;
    } cases[] = {{0, "normal", false, false},
                 {1, "rewrite", false, true},
                 {2, "translate", true, false},
                 {3, "translate+rewrite", true, true},
                 {4, "unknown", false, false},
                 {255, "unknown", false, false}};
    for (const Case& c : cases) {
        auto info = dictation_mode_info(c.mode);
        EXPECT_EQ(info.log_name, c.name);
        EXPECT_EQ(info.translate, c.translate);
        EXPECT_EQ(info.rewrite, c.rewrite);
    }
}

using RecordingSession = DictationTest;

// The pages' own start and stop: answers to the page, no lines, no paste.
TEST_F(RecordingSession, PageStartOpensTheMicrophoneAndTellsThePages) {
    ASSERT_TRUE(wait_for_task(start_recording(app)));
    EXPECT_EQ(dictation_state(), DictationState::recording);
    EXPECT_TRUE(dictation_recording());
    EXPECT_FALSE(command_mode_active());
    EXPECT_EQ(fake_audio_input::running_streams(), 1u);
    EXPECT_FALSE(calls_starting("sound.play Tink").empty());
    EXPECT_TRUE(indicator_visible());
    EXPECT_EQ(event_names(), std::vector<std::string>{"recording-started"});
}

TEST_F(RecordingSession, PageAnswersInEachState) {
    EXPECT_EQ(wait_for_task(stop_recording(app)).error(), "Not recording");
    EXPECT_EQ(wait_for_task(stop_command_mode(app)).error(), "Command mode not active");
    EXPECT_TRUE(desktop->events().empty());
    EXPECT_TRUE(calls_starting("sound.play Purr").empty());

    ASSERT_TRUE(recording_by(Trigger::push_to_talk));
    EXPECT_EQ(wait_for_task(start_recording(app)).error(), "Already recording");
    EXPECT_EQ(wait_for_task(start_command_mode(app)).error(), "Dictation in progress");
    EXPECT_EQ(wait_for_task(stop_command_mode(app)).error(), "Command mode not active");
    EXPECT_EQ(dictation_state(), DictationState::recording) << "the hotkey's dictation goes on";
    EXPECT_EQ(fake_audio_input::streams_built(), 1u);
}

TEST_F(RecordingSession, PageStartFailureAnswersTheErrorAndLeavesNothingOpen) {
    fake_audio_input::fail_start("device busy");
    std::string log;
    std::expected<void, std::string> started;
    log = logged([&] { started = wait_for_task(start_recording(app)); });
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(), "device busy");
    EXPECT_FALSE(contains(log, "device busy")) << "the page gets the error, the log no line: " << log;
    EXPECT_TRUE(over());
    EXPECT_EQ(fake_audio_input::streams_built(), 1u);
    EXPECT_TRUE(calls_starting("sound.play Tink").empty());
    EXPECT_TRUE(desktop->events().empty());
}

TEST_F(RecordingSession, PageStopRunsSpokenCommandsReturnsTheTextAndPastesNothing) {
    ASSERT_TRUE(wait_for_task(start_recording(app)));
    ASSERT_TRUE(speak_one_second());
    reply_text("Dear team,", {"press_enter", "press_tab", "wave"});
    ASSERT_TRUE(indicator_visible()) << "shown when the recording started";
    std::expected<std::string, std::string> text;
    std::string log = logged([&] { text = wait_for_task(stop_recording(app)); });
    bool visible_after_result = indicator_visible();
    ASSERT_TRUE(text) << text.error();
    EXPECT_EQ(*text, "Dear team,");
    EXPECT_EQ(dictation_state(), DictationState::idle);
    EXPECT_EQ(event_names(), (std::vector<std::string>{"recording-started", "recording-stopped", "transcription-result"}));
    EXPECT_EQ(desktop->events().back().payload, "Dear team,");
    EXPECT_FALSE(calls_starting("sound.play Purr").empty());
    EXPECT_TRUE(calls_starting("keys.down paste").empty()) << "the page has the text";
    EXPECT_TRUE(calls_starting("pasteboard.write").empty());
    EXPECT_EQ(missing_in_order(log, {"[PTT] Mode: normal (translate=false, rewrite=false)", "[PTT] Done in ",
                                     "[Command] Simulating Enter key", "[Command] Simulating Tab key"}),
              "");
    EXPECT_EQ(calls_starting("system.press"), (std::vector<std::string>{"system.press enter", "system.press tab"}));

    // The upload is the second of speech at 16 kHz.
    auto sent = fake_speech_requests(SpeechCall::transcribe);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].samples, 16000u);

    EXPECT_TRUE(visible_after_result) << "the pill stays a while after the text";
    clock.advance(std::chrono::milliseconds(800));
    EXPECT_TRUE(eventually([&] { return !indicator_visible(); }));
}

TEST_F(RecordingSession, PageStopEndsAHotkeysDictationAndTakesItsText) {
    ASSERT_TRUE(recording_by(Trigger::push_to_talk));
    ASSERT_TRUE(speak_one_second());
    reply_text("for the page");
    auto text = wait_for_task(stop_recording(app));
    ASSERT_TRUE(text) << text.error();
    EXPECT_EQ(*text, "for the page");
    release(Trigger::push_to_talk);
    EXPECT_TRUE(over());
    EXPECT_TRUE(calls_starting("keys.down paste").empty()) << "neither the stop nor the late release pasted";
    EXPECT_EQ(desktop->events_named("recording-stopped").size(), 1u);
}

TEST_F(RecordingSession, CloudFailureHidesThePillAtOnceAndFreesTheSession) {
    ASSERT_TRUE(wait_for_task(start_recording(app)));
    ASSERT_TRUE(speak_one_second());
    fake_speech_fail(SpeechCall::transcribe, {CloudFailure::service, "model overloaded (HTTP 500)"});
    auto text = wait_for_task(stop_recording(app));
    ASSERT_FALSE(text);
    EXPECT_TRUE(contains(text.error(), "model overloaded")) << text.error();
    EXPECT_EQ(dictation_state(), DictationState::idle);
    EXPECT_FALSE(indicator_visible());
    EXPECT_EQ(event_names(), (std::vector<std::string>{"recording-started", "recording-stopped"}));
    EXPECT_TRUE(wait_for_task(start_recording(app))) << "the next dictation is accepted at once";
}

TEST_F(RecordingSession, TwoStopsAtOnceOnlyOneProceeds) {
    ASSERT_TRUE(wait_for_task(start_recording(app)));
    ASSERT_TRUE(speak_one_second());
    fake_speech_hold(SpeechCall::transcribe);
    reply_text("once");
    auto first = std::async(std::launch::async, [&] { return wait_for_task(stop_recording(app)); });
    auto second = std::async(std::launch::async, [&] { return wait_for_task(stop_recording(app)); });
    // One of them found the recording; the other is answered at once.
    ASSERT_TRUE(eventually([] { return !fake_speech_requests(SpeechCall::transcribe).empty(); }));
    fake_speech_let_go(SpeechCall::transcribe);
    auto a = first.get();
    auto b = second.get();
    EXPECT_NE(a.has_value(), b.has_value());
    EXPECT_EQ((a ? b : a).error(), "Not recording");
    EXPECT_EQ((a ? a : b).value(), "once");
    EXPECT_EQ(desktop->events_named("recording-stopped").size(), 1u);
}

struct PostProcessCase {
    const char* name;
    std::uint8_t mode;
    std::vector<std::pair<SpeechCall, const char*>> replies;  // nullptr for a failure
    std::string expected;
    std::string first_line;  // of the log, by its beginning
};

TEST_F(RecordingSession, PostProcessingFallsBackStepByStep) {
    const PostProcessCase cases[] = {
        {"cleanup", 0, {{SpeechCall::cleanup, "Hello there."}}, "Hello there.", {"[PTT] LLM cleanup: "}},
        {"cleanup fails", 0, {{SpeechCall::cleanup, nullptr}}, "hello there", {"[PTT] LLM cleanup failed ("}},
        {"rewrite", 1, {{SpeechCall::rewrite, "Formal hello."}}, "Formal hello.", {"[PTT] Rewrite: "}},
        {"rewrite fails, cleanup serves", 1, {{SpeechCall::rewrite, nullptr}, {SpeechCall::cleanup, "Hello there."}},
         "Hello there.", {"[PTT] Rewrite failed ("}},
        {"rewrite and cleanup fail", 1, {{SpeechCall::rewrite, nullptr}, {SpeechCall::cleanup, nullptr}},
         "hello there", {"[PTT] Rewrite failed ("}},
        {"translate", 2, {{SpeechCall::translate, "Hi there"}}, "Hi there", {"[PTT] Translate: "}},
        {"translate fails", 2, {{SpeechCall::translate, nullptr}}, "hello there", {"[PTT] Translate failed ("}},
        {"translate and rewrite", 3, {{SpeechCall::translate_and_rewrite, "Good day"}}, "Good day",
         {"[PTT] Translate+Rewrite: "}},
        // Its fallback, the plain translation, prints nothing of its own.
        {"translate and rewrite fail, translate serves", 3,
         {{SpeechCall::translate_and_rewrite, nullptr}, {SpeechCall::translate, "Hi there"}}, "Hi there",
         {"[PTT] Translate+Rewrite failed ("}},
    };
    for (const PostProcessCase& c : cases) {
        SCOPED_TRACE(c.name);
        fake_speech_reset();
        for (const auto& [call, text] : c.replies) {
            if (text != nullptr) fake_speech_reply(call, text);
            else fake_speech_fail(call, {CloudFailure::service, "down (HTTP 503)"});
        }
        std::string result;
        std::string log = logged([&] {
            result = wait_for_task(post_process("hello there", dictation_mode_info(c.mode), "formal", [] { return 7LL; }));
        });
        EXPECT_EQ(result, c.expected);
        EXPECT_TRUE(log.starts_with(c.first_line)) << log;
        auto sent = fake_speech_requests();
        ASSERT_EQ(sent.size(), c.replies.size()) << "each step called once, in turn";
        for (std::size_t i = 0; i < sent.size(); ++i) {
            EXPECT_EQ(sent[i].call, c.replies[i].first);
            EXPECT_EQ(sent[i].text, "hello there");
        }
    }
}

}  // namespace
