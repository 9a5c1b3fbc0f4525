#pragma once
// Puts the process state, the dictation's owner and the fake device back to
// their start.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <span>

#include "core/fake/recording_desktop_app.h"
#include "core/runtime.h"
#include "engine/dictation.h"
#include "engine/capture_state.h"
#include "platform/fake/audio_input_fake.h"
#include "../../support/process_state_reset.h"

class CaptureTest : public ::testing::Test {
public:

    static void clear() {
        reset_process_state();
        reset_dictation_for_tests();
        fake_audio_input::reset();
    }

    static void use_device(std::uint32_t rate, std::uint32_t channels, SampleFormat format) {
        fake_audio_input::set_config(InputConfig{rate, channels, format});
    }

    // A dictation recording, as the level meter and the partial transcription
    // ask: started as the pages start one, on the fake microphone.
    static void start_dictation() {
        if (dictation_state() == DictationState::recording) return;
        static const AppHandle handle{std::make_shared<RecordingDesktopApp>()};
        ASSERT_TRUE(wait_for_task(start_recording(handle)));
    }

    // A fresh dictation on a mono microphone at `rate` that has delivered
    // `samples` so far, in the blocks an audio thread delivers.
    static void dictation_with(std::uint32_t rate, std::span<const float> samples) {
        clear();
        use_device(rate, 1, SampleFormat::f32);
        start_dictation();
        constexpr std::size_t BLOCK = 512;
        for (std::size_t at = 0; at < samples.size(); at += BLOCK) {
            ASSERT_TRUE(fake_audio_input::push_f32(samples.subspan(at, std::min(BLOCK, samples.size() - at))));
        }
    }

    // Back to no dictation; its capture is dropped.
    static void end_dictation() { reset_dictation_for_tests(); }

protected:
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }

    // What the running capture's buffer holds.
    static std::vector<float> buffered_samples() {
        const std::shared_ptr<SampleBuffer> buffer = AUDIO_BUFFER.copy();
        if (!buffer) return {};
        std::lock_guard guard(buffer->lock);
        return buffer->samples;
    }
};
