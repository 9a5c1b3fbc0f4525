#include <gtest/gtest.h>

#include "core/runtime.h"

#include "dictation_fixture.h"
#include "engine/command_mode.h"
#include "engine/trigger_tasks.h"

namespace {
using namespace std::chrono_literals;

class CommandMode : public DictationTest {
protected:
    void SetUp() override {
        DictationTest::SetUp();
        // The front application answers a copy with its selection.
        fake_keystrokes_on_chord([this](Chord chord) {
            if (chord == Chord::copy && selection) fake_pasteboard_hold(*selection);
        });
    }
    std::optional<std::string> selection;
};

TEST_F(CommandMode, NothingSelectedReleasesTheModeAndReportsIt) {
    auto started = wait_for_task(start_command_mode(app));
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(), "No text selected");
    EXPECT_FALSE(COMMAND_MODE.load());
    EXPECT_FALSE(RECORDING.load());
    EXPECT_EQ(event_names(), std::vector<std::string>{"command-mode-error"});
    EXPECT_EQ(desktop->events().back().payload, "No text selected");
}

TEST_F(CommandMode, SecondStartAndSecondStopAreRefused) {
    selection = "text";
    ASSERT_TRUE(wait_for_task(start_command_mode(app)));
    EXPECT_EQ(wait_for_task(start_command_mode(app)).error(), "Command mode already active");
    EXPECT_TRUE(COMMAND_MODE.load());
    EXPECT_TRUE(RECORDING.load());
    // The first stop takes the flag (and fails later: nothing was spoken).
    EXPECT_EQ(wait_for_task(stop_command_mode(app)).error(), "No audio recorded");
    EXPECT_EQ(wait_for_task(stop_command_mode(app)).error(), "Command mode not active");
}

TEST_F(CommandMode, TransformsTheSelectionAtTheStop) {
    selection = "first draft";
    ASSERT_TRUE(wait_for_task(start_command_mode(app)));
    EXPECT_TRUE(COMMAND_MODE.load());
    EXPECT_TRUE(RECORDING.load());
    EXPECT_EQ(desktop->events_named("command-mode-started").back().payload, "first draft");
    speak_one_second();
    selection = "changed while speaking";
    script("/transcribe/raw", 200, Json{{"text", "make it shorter"}});
    ASSERT_TRUE(indicator_visible()) << "shown when the recording started";
    auto stop_began = std::chrono::steady_clock::now();
    auto result = wait_for_task(stop_command_mode(app));
    bool visible_after_result = indicator_visible();
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(*result, "(make it shorter) changed while speaking");
    EXPECT_FALSE(COMMAND_MODE.load());
    EXPECT_FALSE(RECORDING.load());
    EXPECT_EQ(desktop->events_named("command-mode-completed").back().payload, *result);
    Json transform = standin->requests("/transform", 1);
    EXPECT_EQ(transform[0]["json"]["text"], "changed while speaking");
    EXPECT_EQ(transform[0]["json"]["instruction"], "make it shorter");
    EXPECT_TRUE(visible_after_result);
    auto hidden_after = indicator_hidden_after(stop_began);
    ASSERT_TRUE(hidden_after);
    EXPECT_GE(*hidden_after, 1600ms) << "the pill stays 1600 ms after a transform";
}

TEST_F(CommandMode, FailedCaptureIsUndoneByTheStartTask) {
    selection = "text";
    fake_audio_input::set_device(std::nullopt);
    testing::internal::CaptureStderr();
    wait_for_task(command_mode_start_task(app));
    // The front application is saved on a thread of its own, whose line may come first.
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Command mode error: No input device available\n"), std::string::npos) << log;
    EXPECT_FALSE(COMMAND_MODE.load());
    EXPECT_FALSE(RECORDING.load());
}

TEST_F(CommandMode, EmptySelectionTaskLeavesARunningDictationAlone) {
    RECORDING.store(true);
    wait_for_task(command_mode_start_task(app));
    EXPECT_FALSE(COMMAND_MODE.load());
    EXPECT_TRUE(RECORDING.load());
    EXPECT_TRUE(desktop->events_named("recording-stopped").empty());
}

TEST_F(CommandMode, StopTaskFailureClearsBothAndReports) {
    selection = "text";
    ASSERT_TRUE(wait_for_task(start_command_mode(app)));
    speak_one_second();
    script("/transcribe/raw", 200, Json{{"text", "shorter"}});
    standin->script(Json{{"path", "/transform"}, {"status", 422}, {"json", {{"error", "instruction unclear"}}}});
    ASSERT_TRUE(indicator_visible()) << "shown when the recording started";
    testing::internal::CaptureStderr();
    wait_for_task(command_mode_stop_task(app));
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Command mode error: instruction unclear\n"), std::string::npos) << log;
    EXPECT_FALSE(COMMAND_MODE.load());
    EXPECT_FALSE(RECORDING.load());
    EXPECT_FALSE(indicator_visible());
    EXPECT_EQ(desktop->events_named("recording-stopped").size(), 1u);
    EXPECT_TRUE(desktop->events_named("command-mode-completed").empty());
}

}  // namespace
