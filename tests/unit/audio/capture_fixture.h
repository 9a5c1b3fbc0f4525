#pragma once
// Puts the process state and the fake device back to their start.
#include <gtest/gtest.h>

#include "core/state.h"
#include "engine/capture_state.h"
#include "platform/fake/audio_input_fake.h"
#include "../../support/process_state_reset.h"

class CaptureTest : public ::testing::Test {
protected:
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }

    static void clear() {
        reset_process_state();
        RECORDING.store(false);
        fake_audio_input::reset();
    }

    static void use_device(std::uint32_t rate, std::uint32_t channels, SampleFormat format) {
        fake_audio_input::set_config(InputConfig{rate, channels, format});
    }

    static std::vector<float> buffered_samples() {
        const std::shared_ptr<SampleBuffer> buffer = AUDIO_BUFFER.copy();
        if (!buffer) return {};
        std::lock_guard guard(buffer->lock);
        return buffer->samples;
    }
};
