#pragma once
// One channel of captured samples at the capture's rate. The input callback
// holds its own share and takes only `lock`; a new buffer is made per capture.
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct SampleBuffer {
    std::mutex lock;
    std::vector<float> samples;
    // When its stream began delivering; what a recording should hold by now.
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    // The error that ended its stream, once the stream was dropped.
    std::optional<std::string> stream_error;
};
