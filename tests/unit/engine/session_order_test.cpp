// The order of a dictation's steps when they come close together: a release
// while its start is still queued, a stop while the microphone is still
// opening, and exceptions after the processing began.
#include <gtest/gtest.h>

#include <future>

#include "core/runtime.h"
#include "dictation_fixture.h"
#include "engine/key_listener.h"
#include "engine/key_listener_state.h"
#include "engine/recording_session.h"
#include "engine/trigger_queue.h"
#include "engine/trigger_tasks.h"

namespace {
using namespace std::chrono_literals;
class SessionOrder : public DictationTest {
protected:
    // A failed stop task's last step is its own "recording-stopped", after the stop's.
    bool stop_task_ended() const { return desktop->events_named("recording-stopped").size() == 2; }
};

bool contains(const std::string& log, const std::string& line) { return log.find(line) != std::string::npos; }

// The dictation is over: no flag, no open microphone, no pill.
bool session_idle() {
    return !RECORDING.load() && !PROCESSING.load() && fake_audio_input::live_streams() == 0;
}

// Polls, since the tasks under test were queued by handlers, not by the test.
template <typename Condition>
bool eventually(Condition condition) {
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// Holds the session strand until released, as a long step ahead in the queue would.
class StrandHeld {
public:
    StrandHeld() {
        std::promise<void> holding;
        auto held = holding.get_future();
        spawn_session_task([](std::promise<void>* started, std::shared_future<void> release) -> Task<void> {
            started->set_value();
            release.wait();
            co_return;
        }(&holding, release_.get_future().share()));
        held.wait();
    }
    void release() { release_.set_value(); }

private:
    std::promise<void> release_;
};

TEST_F(SessionOrder, ReleaseWhileItsStartIsQueuedStopsThatRecording) {
    FN_MODE.store(0);
    testing::internal::CaptureStderr();
    StrandHeld strand;
    on_fn_pressed(app);
    EXPECT_FALSE(RECORDING.load()) << "the start is still queued";
    EXPECT_TRUE(recording_or_start_queued());
    on_fn_released(app);
    strand.release();
    ASSERT_TRUE(eventually([&] { return stop_task_ended() && session_idle() && !indicator_visible(); }));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(contains(log, "[Fn PTT] Released — stop + transcribe + inject\n")) << log;
    EXPECT_TRUE(contains(log, "[PTT] Mode: normal")) << "the stop ran after the start: " << log;
    EXPECT_EQ(event_names(), (std::vector<std::string>{"recording-started", "recording-stopped", "recording-stopped"}));
    EXPECT_FALSE(recording_or_start_queued());
}

TEST_F(SessionOrder, StopWhileTheMicrophoneOpensEndsThatRecordingOnceItIsOpen) {
    struct Case {
        const char* name;
        TriggerTask start;
        TriggerTask stop;
    } cases[] = {
        {"push-to-talk tap", ptt_start_task, ptt_stop_task},
        {"toggle pressed twice", toggle_start_task, toggle_stop_task},
        {"fn tap", fn_start_task, fn_stop_task},
        {"modifier hold tap", modhold_start_task, modhold_stop_task},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        desktop = std::make_shared<RecordingDesktopApp>();
        desktop->add_window("indicator");
        desktop->set_monitors(std::vector<Monitor>{Monitor{.width = 1920, .height = 1080}});
        app = AppHandle{desktop};
        fake_audio_input::hold_starts();
        testing::internal::CaptureStderr();
        spawn_session_task(c.start(app));
        ASSERT_TRUE(fake_audio_input::wait_for_held_start(5s));
        spawn_session_task(c.stop(app));
        // Whatever the stop does before the microphone is open, it has not ended the recording.
        wait_for_task([]() -> Task<void> { co_return; }());
        EXPECT_TRUE(RECORDING.load());
        fake_audio_input::release_starts();
        ASSERT_TRUE(eventually([&] { return stop_task_ended() && session_idle() && !indicator_visible(); }));
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(contains(log, "No audio buffer available")) << log;
        EXPECT_TRUE(contains(log, "No audio recorded")) << "the stop took the opened capture: " << log;
        EXPECT_EQ(event_names(), (std::vector<std::string>{"recording-started", "recording-stopped", "recording-stopped"}));
    }
}

TEST_F(SessionOrder, AnExceptionAfterProcessingBeganEndsTheDictationAsAnError) {
    // The page's stop presses a spoken Tab key inside the stop; a trigger task
    // refocuses and presses it after the stop, behind the paste.
    struct Case {
        const char* name;
        const char* throwing_call;
        TriggerTask stop;
        const char* line;
    } cases[] = {
        {"inside the stop", "system.press tab",
         [](AppHandle handle) -> Task<void> { (void)co_await stop_recording(handle); },
         "[PTT] Dictation failed: system.press tab failed\n"},
        {"inside the trigger task after the stop", "system.activate org.example.Editor", fn_stop_task,
         "Fn stop error: system.activate org.example.Editor failed\n"},
        {"at the spoken key after the paste", "system.press tab", ptt_stop_task,
         "[Inject] stop_recording error: system.press tab failed\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake_system_events_throw_on("");
        ASSERT_TRUE(wait_for_task(start_recording(app)));
        speak_one_second();
        script("/transcribe", 200, Json{{"text", "some words"}, {"commands", {"press_tab"}}});
        fake_system_events_throw_on(c.throwing_call);
        testing::internal::CaptureStderr();
        wait_for_task(c.stop(app));
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(contains(log, c.line)) << log;
        EXPECT_TRUE(session_idle());
        EXPECT_FALSE(indicator_visible()) << "hidden at once";
        EXPECT_EQ(event_names().back(), "recording-stopped");
        fake_system_events_throw_on("");
        EXPECT_TRUE(wait_for_task(start_recording(app))) << "the next dictation is accepted";
        speak_one_second();
        script("/transcribe", 200, Json{{"text", "more"}});
        EXPECT_TRUE(wait_for_task(stop_recording(app)).has_value());
    }
}

}  // namespace
