#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <limits>
#include <thread>

#include "capture_fixture.h"
#include "engine/audio_capture.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

std::int16_t wav_sample(const WavBytes& wav, std::size_t index) {
    std::int16_t value;
    std::memcpy(&value, wav.data() + WAV_HEADER_SIZE + 2 * index, 2);
    return value;
}

TEST(SampleConversion, IntegerFormatsAtTheirExtremes) {
    EXPECT_EQ(i16_to_float(std::numeric_limits<std::int16_t>::min()), -1.0f);
    EXPECT_EQ(i16_to_float(0), 0.0f);
    EXPECT_EQ(i16_to_float(std::numeric_limits<std::int16_t>::max()), 0.999969482421875f);
    EXPECT_EQ(i16_to_float(16384), 0.5f);
    EXPECT_EQ(u16_to_float(0), -1.0f);
    EXPECT_EQ(u16_to_float(32768), 0.0f);
    EXPECT_EQ(u16_to_float(65535), 0.999969482421875f);
    EXPECT_EQ(u16_to_float(49152), 0.5f);
}

TEST_F(CaptureTest, EachFormatAppendsOneConvertedSamplePerFrame) {
    // Frames whose other channels differ, so a callback that keeps every
    // sample, or the wrong one, shows.
    const std::int16_t i16_stereo[] = {-32768, 5, 16384, 7, 0, -9};
    const std::uint16_t u16_mono[] = {0, 32768, 65535};
    const std::uint16_t u16_three[] = {49152, 1, 2, 16384, 3, 4};
    const float f32_stereo[] = {1.5f, 0.0f, -2.0f, 0.0f};
    const float f32_mono[] = {0.25f, -3.0f};
    struct Case {
        const char* name;
        std::uint32_t channels;
        SampleFormat format;
        std::function<bool()> push;
        std::vector<float> expected;
    };
    const Case cases[] = {
        {"i16 stereo", 2, SampleFormat::i16, [&] { return fake_audio_input::push_i16(i16_stereo); }, {-1.0f, 0.5f, 0.0f}},
        {"u16 mono", 1, SampleFormat::u16, [&] { return fake_audio_input::push_u16(u16_mono); },
         {-1.0f, 0.0f, 0.999969482421875f}},
        {"u16 three channels", 3, SampleFormat::u16, [&] { return fake_audio_input::push_u16(u16_three); }, {0.5f, -0.5f}},
        {"f32 stereo", 2, SampleFormat::f32, [&] { return fake_audio_input::push_f32(f32_stereo); }, {1.5f, -2.0f}},
        {"f32 mono, out of range passes", 1, SampleFormat::f32, [&] { return fake_audio_input::push_f32(f32_mono); },
         {0.25f, -3.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        use_device(44100, c.channels, c.format);
        ASSERT_TRUE(start_capture().has_value());
        EXPECT_EQ(SAMPLE_RATE.copy(), 44100u);
        ASSERT_TRUE(c.push());
        ASSERT_TRUE(c.push());
        std::vector<float> twice = c.expected;
        twice.insert(twice.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(buffered_samples(), twice);
        clear();
    }
}

TEST_F(CaptureTest, StartFailuresGiveTheirTextAndLeaveTheSlotsAsDescribed) {
    struct Case {
        const char* name;
        std::function<void()> script;
        std::string error;
        CaptureFailure failure;
        bool rate_and_buffer_replaced;
    };
    using enum CaptureFailure;
    const Case cases[] = {
        {"no device", [] { fake_audio_input::set_device(std::nullopt); }, "No input device available", no_microphone,
         false},
        {"config unreadable", [] { fake_audio_input::set_config(std::unexpected("device vanished")); },
         "device vanished", failed, false},
        {"unsupported format", [] { use_device(48000, 2, SampleFormat::unsupported); }, "Unsupported sample format",
         failed, true},
        {"build fails", [] { use_device(48000, 2, SampleFormat::i16); fake_audio_input::fail_build("busy device"); },
         "busy device", failed, true},
        {"start fails", [] { use_device(48000, 2, SampleFormat::i16); fake_audio_input::fail_start("cannot start"); },
         "cannot start", failed, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A capture already runs at 16 kHz with one sample in its buffer.
        ASSERT_TRUE(start_capture().has_value());
        const std::int16_t one[] = {100};
        ASSERT_TRUE(fake_audio_input::push_i16(one));
        const std::shared_ptr<SampleBuffer> running_buffer = AUDIO_BUFFER.copy();

        c.script();
        const auto result = start_capture();
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().text, c.error);
        EXPECT_EQ(result.error().failure, c.failure);

        // The running stream is neither replaced nor stopped, and a failed
        // stream is released.
        EXPECT_EQ(fake_audio_input::live_streams(), 1u);
        EXPECT_EQ(fake_audio_input::running_streams(), 1u);
        if (c.rate_and_buffer_replaced) {
            EXPECT_EQ(SAMPLE_RATE.copy(), 48000u);
            EXPECT_NE(AUDIO_BUFFER.copy(), running_buffer);
            EXPECT_TRUE(buffered_samples().empty());
        } else {
            EXPECT_EQ(SAMPLE_RATE.copy(), 16000u);
            EXPECT_EQ(AUDIO_BUFFER.copy(), running_buffer);
        }
        clear();
    }
}

TEST_F(CaptureTest, StopAtFortyEightKilohertzResamplesEncodesAndLogs) {
    use_device(48000, 1, SampleFormat::f32);
    ASSERT_TRUE(start_capture().has_value());
    std::vector<float> block(480);
    for (int b = 0; b < 100; ++b) {
        for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<float>((b * 480 + i) % 200) / 400.0f;
        ASSERT_TRUE(fake_audio_input::push_f32(block));
    }

    testing::internal::CaptureStderr();
    const auto wav = stop_capture();
    const std::string log = testing::internal::GetCapturedStderr();

    ASSERT_TRUE(wav.has_value()) << wav.error().text;
    ASSERT_EQ(wav->size(), 32044u);
    for (std::size_t i = 0; i < 16000; ++i) {
        const float source = static_cast<float>((3 * i) % 200) / 400.0f;
        ASSERT_EQ(wav_sample(*wav, i), static_cast<std::int16_t>(source * 32767.0f)) << i;
    }
    EXPECT_THAT(log, HasSubstr("[Audio] 48000 samples at 48000Hz (1.0s)\n"));
    EXPECT_THAT(log, testing::ContainsRegex("\\[Audio\\] Resample 48000→16000: [0-9]+ms\n"));
    EXPECT_THAT(log, testing::ContainsRegex("\\[Audio\\] WAV encode: [0-9]+ms, size: 31KB\n"));
    EXPECT_THAT(log, testing::ContainsRegex("\\[Audio\\] Total stop_capture: [0-9]+ms\n"));
    EXPECT_EQ(fake_audio_input::live_streams(), 0u);
    EXPECT_FALSE(AUDIO_BUFFER.copy());
}

TEST_F(CaptureTest, StopAtSixteenKilohertzEncodesTheSamplesAsTheyAre) {
    ASSERT_TRUE(start_capture().has_value());
    const std::int16_t block[] = {-32768, -1, 0, 1, 32767, 16384};
    ASSERT_TRUE(fake_audio_input::push_i16(block));

    testing::internal::CaptureStderr();
    const auto wav = stop_capture();
    const std::string log = testing::internal::GetCapturedStderr();

    ASSERT_TRUE(wav.has_value());
    ASSERT_EQ(wav->size(), 44u + 12u);
    const std::int16_t expected[] = {-32767, 0, 0, 0, 32766, 16383};
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(wav_sample(*wav, i), expected[i]) << i;
    EXPECT_THAT(log, HasSubstr("[Audio] 6 samples at 16000Hz (0.0s)\n"));
    EXPECT_THAT(log, Not(HasSubstr("Resample")));
}

TEST_F(CaptureTest, TwoSamplesAtFortyEightKilohertzGiveAnEmptyRecording) {
    use_device(48000, 2, SampleFormat::i16);
    ASSERT_TRUE(start_capture().has_value());
    const std::int16_t frames[] = {1000, 1000, 2000, 2000};
    ASSERT_TRUE(fake_audio_input::push_i16(frames));
    testing::internal::CaptureStderr();
    const auto wav = stop_capture();
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(wav.has_value());
    EXPECT_EQ(wav->size(), 44u);
    EXPECT_THAT(log, HasSubstr("[Audio] 2 samples at 48000Hz (0.0s)\n"));
}

void expect_capture_error(const std::expected<WavBytes, CaptureError>& result, CaptureFailure failure,
                          const std::string& text) {
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().failure, failure) << result.error().text;
    EXPECT_EQ(result.error().text, text);
}

TEST_F(CaptureTest, StopFailures) {
    // Nothing delivered.
    ASSERT_TRUE(start_capture().has_value());
    expect_capture_error(stop_capture(), CaptureFailure::nothing_recorded, "No audio recorded");
    EXPECT_EQ(fake_audio_input::live_streams(), 0u);

    // Stopped twice.
    ASSERT_TRUE(start_capture().has_value());
    const std::int16_t block[] = {1, 2, 3};
    ASSERT_TRUE(fake_audio_input::push_i16(block));
    ASSERT_TRUE(stop_capture().has_value());
    expect_capture_error(stop_capture(), CaptureFailure::nothing_recorded, "No audio buffer available");

    // A stream without a buffer is still stopped.
    ASSERT_TRUE(start_capture().has_value());
    AUDIO_BUFFER.take().reset();
    expect_capture_error(stop_capture(), CaptureFailure::nothing_recorded, "No audio buffer available");
    EXPECT_EQ(fake_audio_input::live_streams(), 0u);
    EXPECT_FALSE(fake_audio_input::push_i16(block));
}

// A stream that delivered far less than the time it ran stopped delivering:
// its microphone was lost. The start is moved back instead of waiting.
TEST_F(CaptureTest, AStreamThatStoppedDeliveringLostItsMicrophone) {
    struct Case {
        const char* label;
        double ran_seconds;
        std::size_t samples;  // at 16 kHz
        bool lost;
    };
    const Case cases[] = {
        {"a live recording", 3.0, 47000, false},
        {"a sound server a second behind", 5.0, 64000, false},
        {"over half delivered, however far behind", 10.0, 96000, false},
        {"a short recording that never started delivering", 1.5, 0, false},
        {"delivery stopped after 1.3 s of 4 s", 4.0, 20800, true},
        {"nothing delivered in 3 s", 3.0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(start_capture().has_value());
        if (c.samples > 0) ASSERT_TRUE(fake_audio_input::push_i16(std::vector<std::int16_t>(c.samples, 100)));
        const auto buffer = AUDIO_BUFFER.copy();
        {
            std::lock_guard guard(buffer->lock);
            buffer->started -= std::chrono::milliseconds(static_cast<long long>(c.ran_seconds * 1000));
        }
        const auto taken = take_recorded_samples();
        EXPECT_EQ(fake_audio_input::live_streams(), 0u);
        if (c.lost) {
            ASSERT_FALSE(taken.has_value());
            EXPECT_EQ(taken.error().failure, CaptureFailure::lost);
            EXPECT_THAT(taken.error().text, testing::StartsWith("Microphone stopped delivering: "));
        } else if (c.samples == 0) {
            ASSERT_FALSE(taken.has_value());
            EXPECT_EQ(taken.error().failure, CaptureFailure::nothing_recorded);
        } else {
            ASSERT_TRUE(taken.has_value()) << taken.error().text;
            EXPECT_EQ(taken->samples.size(), c.samples);
        }
    }
}

// The time a recording ran counts from the moment its stream runs: a device
// that takes seconds to open has lost nothing.
TEST_F(CaptureTest, ADeviceSlowToOpenHasNotLostItsMicrophone) {
    fake_audio_input::hold_starts();
    std::thread opening([] { EXPECT_TRUE(start_capture().has_value()); });
    ASSERT_TRUE(fake_audio_input::wait_for_held_start(std::chrono::seconds(5)));
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));  // longer than a stall may last
    fake_audio_input::release_starts();
    opening.join();
    ASSERT_TRUE(fake_audio_input::push_i16(std::vector<std::int16_t>(8000, 100)));  // half a second
    const auto taken = take_recorded_samples();
    ASSERT_TRUE(taken.has_value()) << taken.error().text;
    EXPECT_EQ(taken->samples.size(), 8000u);
}

TEST_F(CaptureTest, CallbackAppendsWhileAudioBufferIsHeld) {
    ASSERT_TRUE(start_capture().has_value());
    const std::int16_t block[] = {16384, 16384};
    std::future<bool> pushed;
    std::future_status status{};
    AUDIO_BUFFER.with([&](std::shared_ptr<SampleBuffer>&) {
        pushed = std::async(std::launch::async, [&] { return fake_audio_input::push_i16(block); });
        // Bounded only so a callback that takes AUDIO_BUFFER fails instead of hanging.
        status = pushed.wait_for(std::chrono::seconds(10));
    });
    // Checked once the lock is released, so that a blocked callback can finish.
    ASSERT_EQ(status, std::future_status::ready);
    EXPECT_TRUE(pushed.get());
    EXPECT_EQ(buffered_samples(), (std::vector<float>{0.5f, 0.5f}));
}

// The device went away while recording: what it delivered before is not a
// recording of what was said, so the stop fails and says so.
TEST_F(CaptureTest, StreamErrorLosesTheRecordingAndIsLoggedOnceAtStop) {
    ASSERT_TRUE(start_capture().has_value());
    const std::int16_t block[] = {16384};
    ASSERT_TRUE(fake_audio_input::push_i16(block));
    testing::internal::CaptureStderr();
    ASSERT_TRUE(fake_audio_input::raise_error("device unplugged"));
    ASSERT_TRUE(fake_audio_input::raise_error("device unplugged"));
    EXPECT_FALSE(fake_audio_input::push_i16(block));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(buffered_samples(), std::vector<float>{0.5f});

    testing::internal::CaptureStderr();
    auto wav = stop_capture();
    std::string log = testing::internal::GetCapturedStderr();
    expect_capture_error(wav, CaptureFailure::lost, "Microphone lost during the recording: device unplugged");
    EXPECT_EQ(log, "Audio stream error: device unplugged\n");
    EXPECT_EQ(fake_audio_input::live_streams(), 0u);
    EXPECT_FALSE(AUDIO_BUFFER.copy());
}

TEST_F(CaptureTest, RestartReplacesBufferAndStream) {
    ASSERT_TRUE(start_capture().has_value());
    const std::int16_t block[] = {16384};
    ASSERT_TRUE(fake_audio_input::push_i16(block));
    const std::shared_ptr<SampleBuffer> first = AUDIO_BUFFER.copy();

    use_device(48000, 1, SampleFormat::i16);
    ASSERT_TRUE(start_capture().has_value());
    EXPECT_EQ(fake_audio_input::streams_built(), 2u);
    EXPECT_EQ(fake_audio_input::live_streams(), 1u);
    EXPECT_NE(AUDIO_BUFFER.copy(), first);
    EXPECT_TRUE(buffered_samples().empty());
    ASSERT_TRUE(fake_audio_input::push_i16(block));
    EXPECT_EQ(buffered_samples(), std::vector<float>{0.5f});
    {
        std::lock_guard guard(first->lock);
        EXPECT_EQ(first->samples, std::vector<float>{0.5f});
    }
}

}  // namespace
