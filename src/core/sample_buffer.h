#pragma once
// One channel of captured samples at the capture's rate. The input callback
// holds its own share and takes only `lock`; a new buffer is made per capture.
#include <mutex>
#include <vector>

struct SampleBuffer {
    std::mutex lock;
    std::vector<float> samples;
};
