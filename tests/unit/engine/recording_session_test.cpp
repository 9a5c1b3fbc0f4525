#include <gtest/gtest.h>

#include "core/runtime.h"

#include <algorithm>
#include <future>
#include <thread>

#include "dictation_fixture.h"
#include "engine/app_context.h"
#include "engine/recording_session.h"

namespace {
using namespace std::chrono_literals;

bool has_call(const std::string& what) {
    auto names = fake_call_names();
    return std::find(names.begin(), names.end(), what) != names.end();
}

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

TEST_F(RecordingSession, StartClaimsTheFlagCapturesAndTellsThePages) {
    ASSERT_TRUE(wait_for_task(start_recording(app)));
    EXPECT_TRUE(RECORDING.load());
    EXPECT_EQ(fake_audio_input::running_streams(), 1u);
    EXPECT_TRUE(has_call("sound.play Tink"));
    EXPECT_EQ(event_names(), std::vector<std::string>{"recording-started"});
    // The front application is saved on a short-lived thread.
    for (int i = 0; i < 200 && !PREVIOUS_APP.copy(); ++i) std::this_thread::sleep_for(5ms);
    EXPECT_EQ(PREVIOUS_APP.copy(), "org.example.Editor");
}

TEST_F(RecordingSession, StartRefusals) {
    RECORDING.store(true);
    EXPECT_EQ(wait_for_task(start_recording(app)).error(), "Already recording");
    RECORDING.store(false);
    PROCESSING.store(true);
    testing::internal::CaptureStderr();
    EXPECT_EQ(wait_for_task(start_recording(app)).error(), "Still processing previous recording");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[PTT] Blocked — previous transcription still processing\n");
    EXPECT_FALSE(RECORDING.load());
    EXPECT_TRUE(desktop->events().empty());
    EXPECT_EQ(fake_audio_input::streams_built(), 0u);
}

TEST_F(RecordingSession, FailedCaptureLeavesTheFlagSetAndSaysNothing) {
    fake_audio_input::set_device(std::nullopt);
    auto started = wait_for_task(start_recording(app));
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(), "No input device available");
    EXPECT_TRUE(RECORDING.load()) << "undoing it is the trigger task's business";
    EXPECT_FALSE(has_call("sound.play Tink"));
    EXPECT_TRUE(desktop->events().empty());
}

TEST_F(RecordingSession, StopWithoutRecordingChangesNothing) {
    EXPECT_EQ(wait_for_task(stop_recording(app)).error(), "Not recording");
    EXPECT_FALSE(PROCESSING.load());
    EXPECT_TRUE(desktop->events().empty());
    EXPECT_FALSE(has_call("sound.play Purr"));
}

TEST_F(RecordingSession, CloudPathRunsSpokenCommandsThenReturnsTheReplyText) {
    ASSERT_TRUE(wait_for_task(start_recording(app)));
    speak_one_second();
    script("/transcribe", 200, Json{{"text", "Dear team,"}, {"commands", {"press_enter", "press_tab", "wave"}}});
    ASSERT_TRUE(indicator_visible()) << "shown when the recording started";
    testing::internal::CaptureStderr();
    auto stop_began = std::chrono::steady_clock::now();
    auto text = wait_for_task(stop_recording(app));
    bool visible_after_result = indicator_visible();
    std::string log = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(text) << text.error();
    EXPECT_EQ(*text, "Dear team,");
    EXPECT_FALSE(RECORDING.load());
    EXPECT_FALSE(PROCESSING.load());
    EXPECT_EQ(event_names(), (std::vector<std::string>{"recording-started", "recording-stopped", "transcription-result"}));
    EXPECT_EQ(desktop->events().back().payload, "Dear team,");
    EXPECT_TRUE(has_call("sound.play Purr"));

    auto enter = log.find("[Command] Simulating Enter key\n");
    auto tab = log.find("[Command] Simulating Tab key\n");
    ASSERT_NE(enter, std::string::npos) << log;
    ASSERT_NE(tab, std::string::npos) << log;
    EXPECT_LT(enter, tab);
    EXPECT_NE(log.find("[PTT] Mode: normal (translate=false, rewrite=false)\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[PTT] Done in "), std::string::npos) << log;
    auto names = fake_call_names();
    auto press_enter = std::find(names.begin(), names.end(), "system.press enter");
    auto press_tab = std::find(names.begin(), names.end(), "system.press tab");
    ASSERT_NE(press_enter, names.end());
    EXPECT_LT(press_enter, press_tab);

    // The upload is the second of speech as a 16 kHz mono WAV.
    Json uploads = standin->requests("/transcribe", 1);
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0]["parts"][0]["size"], 44 + 16000 * 2);

    // The pill stays up for 800 ms after the result, then goes.
    EXPECT_TRUE(visible_after_result);
    auto hidden_after = indicator_hidden_after(stop_began);
    ASSERT_TRUE(hidden_after);
    EXPECT_GE(*hidden_after, 800ms);
}

TEST_F(RecordingSession, CloudFailureHidesTheIndicatorAtOnceAndFreesTheSession) {
    ASSERT_TRUE(wait_for_task(start_recording(app)));
    speak_one_second();
    standin->script(Json{{"path", "/transcribe"}, {"status", 500}, {"json", {{"error", "model overloaded"}}}});
    ASSERT_TRUE(indicator_visible()) << "shown when the recording started";
    auto text = wait_for_task(stop_recording(app));
    ASSERT_FALSE(text);
    EXPECT_NE(text.error().find("model overloaded"), std::string::npos) << text.error();
    EXPECT_FALSE(PROCESSING.load());
    EXPECT_FALSE(indicator_visible());
    EXPECT_EQ(event_names(), (std::vector<std::string>{"recording-started", "recording-stopped"}));
    EXPECT_TRUE(wait_for_task(start_recording(app))) << "the next dictation is accepted at once";
}

TEST_F(RecordingSession, TwoStopsAtOnceOnlyOneProceeds) {
    ASSERT_TRUE(wait_for_task(start_recording(app)));
    speak_one_second();
    standin->script(Json{{"path", "/transcribe"}, {"status", 200}, {"json", {{"text", "once"}}}, {"delay_ms", 300}});
    auto first = std::async(std::launch::async, [&] { return wait_for_task(stop_recording(app)); });
    auto second = std::async(std::launch::async, [&] { return wait_for_task(stop_recording(app)); });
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
    std::vector<std::string> failing;  // cloud paths scripted to fail
    std::string expected;
    std::vector<std::string> lines;  // log lines expected, by their beginning
};

TEST_F(RecordingSession, PostProcessingFallsBackStepByStep) {
    // The stand-in's defaults: cleanup raises the first letter and adds ".",
    // translate gives "(English) t" or "(English, style) t", rewrite "(style) t".
    const PostProcessCase cases[] = {
        {"cleanup", 0, {}, "Hello there.", {"[PTT] LLM cleanup: "}},
        {"cleanup fails", 0, {"/cleanup"}, "hello there", {"[PTT] LLM cleanup failed ("}},
        {"rewrite", 1, {}, "(formal) hello there", {"[PTT] Rewrite: "}},
        {"rewrite fails, cleanup serves", 1, {"/rewrite"}, "Hello there.", {"[PTT] Rewrite failed ("}},
        {"rewrite and cleanup fail", 1, {"/rewrite", "/cleanup"}, "hello there", {"[PTT] Rewrite failed ("}},
        {"translate", 2, {}, "(English) hello there", {"[PTT] Translate: "}},
        {"translate fails", 2, {"/translate"}, "hello there", {"[PTT] Translate failed ("}},
        {"translate and rewrite", 3, {}, "(English, formal) hello there", {"[PTT] Translate+Rewrite: "}},
    };
    for (const PostProcessCase& c : cases) {
        SCOPED_TRACE(c.name);
        standin->reset();
        for (const std::string& path : c.failing)
            standin->script(Json{{"path", path}, {"status", 503}, {"json", {{"error", "down"}}}});
        testing::internal::CaptureStderr();
        std::string result = wait_for_task(post_process("hello there", dictation_mode_info(c.mode), "formal", [] { return 7LL; }));
        std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, c.expected);
        for (const std::string& line : c.lines) EXPECT_EQ(log.rfind(line, 0), 0u) << log;
    }
}

TEST_F(RecordingSession, TranslateAndRewriteFailingFallsBackToTranslateSilently) {
    standin->script(Json{{"path", "/translate"}, {"status", 503}, {"json", {{"error", "down"}}}});
    testing::internal::CaptureStderr();
    std::string result = wait_for_task(post_process("hola", dictation_mode_info(3), "formal", [] { return 0LL; }));
    std::string log = testing::internal::GetCapturedStderr();
    // The combined call and the plain translate both go to /translate here;
    // the first failed, the fallback got the default answer.
    EXPECT_EQ(result, "(English) hola");
    EXPECT_EQ(log.rfind("[PTT] Translate+Rewrite failed (", 0), 0u) << log;
    EXPECT_EQ(log.find("Translate:"), std::string::npos) << "the fallback prints nothing";
}

}  // namespace
