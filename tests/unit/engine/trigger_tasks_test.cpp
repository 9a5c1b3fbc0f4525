#include <gtest/gtest.h>

#include <algorithm>
#include "core/runtime.h"

#include "dictation_fixture.h"
#include "engine/recording_session.h"
#include "engine/trigger_queue.h"
#include "engine/trigger_tasks.h"

namespace {

using TriggerTasks = DictationTest;

// Runs `task` on this thread and returns what it printed.
template <typename Task>
std::string run_logged(Task task, const AppHandle& app) {
    testing::internal::CaptureStderr();
    wait_for_task(task(app));
    return testing::internal::GetCapturedStderr();
}

bool contains(const std::string& log, const std::string& line) { return log.find(line) != std::string::npos; }

TEST_F(TriggerTasks, StartFailuresPerTask) {
    struct Case {
        TriggerTask task;
        const char* line;
        bool recording_after;
        bool stopped_event;
    } cases[] = {
        {ptt_start_task, "Failed to start: No input device available\n", false, true},
        {toggle_start_task, "Failed to start: No input device available\n", false, true},
        {fn_start_task, "Fn start error: No input device available\n", true, false},
        {modhold_start_task, "ModHold start error: No input device available\n", true, false},
    };
    fake_audio_input::set_device(std::nullopt);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        RECORDING.store(false);
        auto before = desktop->events().size();
        std::string log = run_logged(c.task, app);
        EXPECT_TRUE(contains(log, c.line)) << log;
        EXPECT_EQ(RECORDING.load(), c.recording_after);
        EXPECT_EQ(desktop->events().size() - before, c.stopped_event ? 1u : 0u);
    }
}

TEST_F(TriggerTasks, RefusedStartLeavesTheWinnersFlag) {
    RECORDING.store(true);
    std::string log = run_logged(ptt_start_task, app);
    EXPECT_TRUE(contains(log, "Failed to start: Already recording\n")) << log;
    EXPECT_TRUE(RECORDING.load());
    EXPECT_EQ(event_names(), std::vector<std::string>{"recording-stopped"});
}

TEST_F(TriggerTasks, FnStopAfterAFailedCaptureClearsTheFlag) {
    fake_audio_input::set_device(std::nullopt);
    wait_for_task(fn_start_task(app));
    ASSERT_TRUE(RECORDING.load());
    std::string log = run_logged(fn_stop_task, app);
    EXPECT_TRUE(contains(log, "Fn stop error: ")) << log;
    EXPECT_FALSE(RECORDING.load());
    EXPECT_FALSE(PROCESSING.load());
    EXPECT_EQ(desktop->events_named("recording-stopped").size(), 2u)
        << "once when processing began, once more for the failure";
}

TEST_F(TriggerTasks, PushToTalkPasteSuccessReportsAndResetsTheCount) {
    INJECT_FAIL_COUNT.store(2);
    ASSERT_TRUE(wait_for_task(start_recording(app)));
    speak_one_second();
    script("/transcribe", 200, Json{{"text", " spaced text "}});
    std::string log = run_logged(ptt_stop_task, app);
    EXPECT_TRUE(contains(log, "[Inject] Got text:  spaced text \n")) << log;
    auto refocusing = log.find("[Inject] Refocusing previous app...\n");
    auto calling = log.find("[Inject] Calling keyboard::inject_text...\n");
    ASSERT_NE(refocusing, std::string::npos) << log;
    ASSERT_NE(calling, std::string::npos) << log;
    EXPECT_LT(refocusing, calling);
    EXPECT_TRUE(contains(log, "[Inject] SUCCESS — text pasted\n")) << log;
    EXPECT_TRUE(wait_for_fake_call("pasteboard.write  spaced text ", std::chrono::milliseconds(100)))
        << "pasted whole, with its white space";
    EXPECT_EQ(INJECT_FAIL_COUNT.load(), 0u);
    ASSERT_FALSE(desktop->events_named("injection-success").empty());
    EXPECT_EQ(desktop->events_named("injection-success").back().payload, " spaced text ");
}

TEST_F(TriggerTasks, BlankTextIsNotPasted) {
    ASSERT_TRUE(wait_for_task(start_recording(app)));
    speak_one_second();
    script("/transcribe", 200, Json{{"text", " \n\u00a0"}});
    std::string log = run_logged(ptt_stop_task, app);
    EXPECT_TRUE(contains(log, "[Inject] Text was empty, skipping\n")) << log;
    EXPECT_FALSE(contains(log, "Refocusing")) << log;
    EXPECT_TRUE(desktop->events_named("injection-success").empty());
    for (const std::string& call : fake_call_names()) EXPECT_NE(call.rfind("keys.down paste", 0), 0u);
}

TEST_F(TriggerTasks, FnBlankTextPrintsOnlyTheTimings) {
    ASSERT_TRUE(wait_for_task(start_recording(app)));
    speak_one_second();
    script("/transcribe", 200, Json{{"text", ""}});
    std::string log = run_logged(fn_stop_task, app);
    EXPECT_TRUE(contains(log, "[Fn PTT] stop_recording: ")) << log;
    EXPECT_TRUE(contains(log, "[Fn PTT] TOTAL: ")) << log;
    EXPECT_FALSE(contains(log, "[Fn PTT] refocus")) << log;
}

TEST_F(TriggerTasks, TogglePasteSuccessIsSilentAndFailuresCount) {
    ASSERT_TRUE(wait_for_task(start_recording(app)));
    speak_one_second();
    script("/transcribe", 200, Json{{"text", "toggled"}});
    INJECT_FAIL_COUNT.store(1);
    wait_for_task(toggle_stop_task(app));
    EXPECT_TRUE(desktop->events_named("injection-success").empty());
    EXPECT_EQ(INJECT_FAIL_COUNT.load(), 1u) << "a toggle success leaves the count";

    fake_permissions_accessibility_answers({false});
    INJECT_FAIL_COUNT.store(0);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(wait_for_task(start_recording(app)));
        speak_one_second();
        script("/transcribe", 200, Json{{"text", "again"}});
        std::string log = run_logged(toggle_stop_task, app);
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

TEST_F(TriggerTasks, SpokenKeysArePressedAfterThePaste) {
    TriggerTask tasks[] = {ptt_stop_task, fn_stop_task, toggle_stop_task, modhold_stop_task};
    for (auto task : tasks) {
        reset_fake_calls();
        ASSERT_TRUE(wait_for_task(start_recording(app)));
        speak_one_second();
        script("/transcribe", 200, Json{{"text", "See you then."}, {"commands", {"press_enter", "press_tab"}}});
        wait_for_task(task(app));
        auto at = positions_of({"keys.down paste", "keys.up paste", "system.press enter", "system.press tab"});
        ASSERT_NE(at[0], -1) << "pasted";
        EXPECT_LT(at[0], at[1]);
        EXPECT_LT(at[1], at[2]) << "Return after the whole paste chord";
        EXPECT_LT(at[2], at[3]) << "in the reply's order";
    }
}

TEST_F(TriggerTasks, SpokenKeysWithoutTextArePressedAndAfterAFailedPasteDropped) {
    ASSERT_TRUE(wait_for_task(start_recording(app)));
    speak_one_second();
    script("/transcribe", 200, Json{{"text", ""}, {"commands", {"press_enter"}}});
    wait_for_task(ptt_stop_task(app));
    EXPECT_EQ(positions_of({"keys.down paste"})[0], -1);
    EXPECT_NE(positions_of({"system.press enter"})[0], -1) << "only the key was spoken";

    reset_fake_calls();
    fake_permissions_accessibility_answers({false});
    ASSERT_TRUE(wait_for_task(start_recording(app)));
    speak_one_second();
    script("/transcribe", 200, Json{{"text", "not pasted"}, {"commands", {"press_enter"}}});
    std::string log = run_logged(ptt_stop_task, app);
    EXPECT_TRUE(contains(log, "[Inject] FAILED: ")) << log;
    EXPECT_EQ(positions_of({"system.press enter"})[0], -1) << "Return would send what the input held before";
}

TEST_F(TriggerTasks, StopErrorsPrintClearAndReport) {
    struct Case {
        TriggerTask task;
        const char* line;
    } cases[] = {
        {ptt_stop_task, "[Inject] stop_recording error: "},
        {fn_stop_task, "Fn stop error: "},
        {toggle_stop_task, "Failed to stop: "},
        {modhold_stop_task, "ModHold stop error: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ASSERT_TRUE(wait_for_task(start_recording(app)));
        speak_one_second();
        standin->script(Json{{"path", "/transcribe"}, {"status", 500}, {"json", {{"error", "nope"}}}});
        auto before = desktop->events_named("recording-stopped").size();
        std::string log = run_logged(c.task, app);
        EXPECT_TRUE(contains(log, c.line)) << log;
        EXPECT_FALSE(RECORDING.load());
        EXPECT_EQ(desktop->events_named("recording-stopped").size() - before, 2u)
            << "once when processing began, once more for the failure";
    }
}

TEST_F(TriggerTasks, RefusedStopLeavesAnotherRecordingAlone) {
    std::string log = run_logged(ptt_stop_task, app);
    EXPECT_TRUE(contains(log, "[Inject] stop_recording error: Not recording\n")) << log;
    RECORDING.store(true);
    PROCESSING.store(false);
    // Refused with "Not recording" only when the flag was off; here another
    // stop won the flag between the handler's test and the operation.
    EXPECT_TRUE(RECORDING.load());
}

}  // namespace
