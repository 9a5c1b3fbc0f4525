#pragma once
// When a recognition stops before whisper.cpp ends it: past its time limit,
// or at quit. whisper.cpp asks its abort callback between the steps of its
// compute; a model whose weights hold NaN or Inf never finds the end of its
// text and would keep every core busy for minutes while each dictation is
// refused, and a recognition still computing when the process exits runs
// ggml's workers into freed static data.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <optional>

// 10 s plus three times the audio's length (16 kHz samples): far beyond what a
// sound model needs on one core, short enough that the user is not kept waiting.
// QUENDRAVA_RECOGNITION_LIMIT_BASE_MS replaces the 10 s.
std::chrono::milliseconds recognition_time_limit(std::size_t samples);

// One recognition in hand, counted until it is destroyed. Its address is the
// abort callback's data.
class RunningRecognition {
public:
    explicit RunningRecognition(std::chrono::milliseconds limit);
    ~RunningRecognition();
    RunningRecognition(const RunningRecognition&) = delete;
    RunningRecognition& operator=(const RunningRecognition&) = delete;

    // whisper_full_params.abort_callback: true once the limit has passed or
    // quitting began.
    static bool should_stop(void* recognition);
    // Whether should_stop said so, and whether because of the limit (rather
    // than quitting).
    bool stopped() const { return stopped_.load(); }
    bool ran_out_of_time() const { return ran_out_of_time_.load(); }
    std::chrono::milliseconds limit() const { return limit_; }

private:
    std::chrono::milliseconds limit_;
    std::chrono::steady_clock::time_point deadline_;
    std::atomic<bool> stopped_{false};  // both set on one of ggml's threads
    std::atomic<bool> ran_out_of_time_{false};
};

// A running recognition, or nothing once quitting began.
std::optional<RunningRecognition> begin_recognition(std::chrono::milliseconds limit);

// Makes every running recognition stop at its next step, refuses new ones and
// returns when none runs any more.
void stop_recognitions();

// Recognitions allowed again; for the tests' reset of the process state.
void reset_recognition_stop();
