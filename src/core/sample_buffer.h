#pragma once
// One channel of captured samples at the capture's rate. The input callback
// holds its own share and takes only `lock`; a new buffer is made per capture.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/clock.h"

struct SampleBuffer {
    explicit SampleBuffer(std::uint32_t sample_rate) : rate(sample_rate) {}

    const std::uint32_t rate;  // the device's, never 0
    std::mutex lock;
    std::vector<float> samples;
    // When its stream began delivering; what a recording should hold by now.
    SteadyTime started = clock_now();
    // The error that ended its stream, once the stream was dropped.
    std::optional<std::string> stream_error;
};
