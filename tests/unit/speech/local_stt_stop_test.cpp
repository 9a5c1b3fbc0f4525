// A recognition's time limit and the stop at quit, without whisper.cpp: the
// abort callback's answers and the wait for running recognitions.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "speech/local_stt_stop.h"

namespace {
using std::chrono::milliseconds;

class RecognitionStop : public ::testing::Test {
protected:
    void TearDown() override { reset_recognition_stop(); }
};

TEST(RecognitionTimeLimit, IsTenSecondsPlusThreeTimesTheAudio) {
    const std::pair<std::size_t, milliseconds> cases[] = {
        {0, milliseconds(10'000)},
        {16'000, milliseconds(13'000)},
        {8'000, milliseconds(11'500)},
        {16'000 * 60, milliseconds(190'000)},
    };
    for (const auto& [samples, limit] : cases) EXPECT_EQ(recognition_time_limit(samples), limit) << samples;
}

TEST_F(RecognitionStop, TheCallbackSaysStopOnlyOnceTheLimitHasPassed) {
    auto within = begin_recognition(milliseconds(60'000));
    ASSERT_TRUE(within);
    EXPECT_FALSE(RunningRecognition::should_stop(&*within));
    EXPECT_FALSE(within->stopped());

    auto past = begin_recognition(milliseconds(0));
    ASSERT_TRUE(past);
    EXPECT_TRUE(RunningRecognition::should_stop(&*past));
    EXPECT_TRUE(past->stopped());
    EXPECT_TRUE(past->ran_out_of_time());
}

TEST_F(RecognitionStop, QuittingStopsARunningOneWaitsForItAndRefusesNewOnes) {
    std::atomic<bool> running{false};
    std::atomic<bool> last_step_done{false};
    bool ran_out_of_time = true;
    std::thread recognition([&] {
        auto mine = begin_recognition(milliseconds(60'000));
        running = true;
        // As whisper.cpp does: ask between steps until told to stop.
        while (!RunningRecognition::should_stop(&*mine)) std::this_thread::yield();
        ran_out_of_time = mine->ran_out_of_time();
        std::this_thread::sleep_for(milliseconds(50));  // the step in hand ends, the state is freed
        last_step_done = true;
    });
    while (!running) std::this_thread::yield();

    stop_recognitions();
    EXPECT_TRUE(last_step_done) << "quitting went on while the recognition still ran";
    recognition.join();
    EXPECT_FALSE(ran_out_of_time) << "a stop at quit was taken for the time limit";
    EXPECT_FALSE(begin_recognition(milliseconds(60'000))) << "a recognition started after quitting began";
}

TEST_F(RecognitionStop, StoppingWithNoneRunningReturnsAtOnce) {
    { auto ended = begin_recognition(milliseconds(1)); }
    stop_recognitions();
    EXPECT_FALSE(begin_recognition(milliseconds(1)));
    reset_recognition_stop();
    EXPECT_TRUE(begin_recognition(milliseconds(1)));
}
}  // namespace
