#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <limits>
#include <thread>

#include "capture_fixture.h"
#include "engine/audio_capture.h"
#include "engine/wav.h"
#include "../../support/virtual_clock.h"

namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

std::int16_t wav_sample(const WavBytes& wav, std::size_t index) {
    std::int16_t value;
    std::memcpy(&value, wav.data() + WAV_HEADER_SIZE + 2 * index, 2);
    return value;
}

void expect_capture_error(const std::expected<std::vector<float>, CaptureError>& result, CaptureFailure failure,
                          const std::string& text) {
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().failure, failure) << result.error().text;
    EXPECT_EQ(result.error().text, text);
}

// close_16k with its log lines.
struct Closed {
    std::expected<std::vector<float>, CaptureError> samples;
    std::string log;
};

Closed close_logged(Capture& capture) {
    testing::internal::CaptureStderr();
    auto samples = capture.close_16k();
    return {std::move(samples), testing::internal::GetCapturedStderr()};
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
        {
            auto capture = Capture::open();
            ASSERT_TRUE(capture.has_value()) << capture.error().text;
            EXPECT_EQ(capture->rate(), 44100u);
            // The running buffer carries the device's rate for the level meter.
            ASSERT_TRUE(AUDIO_BUFFER.copy());
            EXPECT_EQ(AUDIO_BUFFER.copy()->rate, 44100u);
            ASSERT_TRUE(c.push());
            ASSERT_TRUE(c.push());
            std::vector<float> twice = c.expected;
            twice.insert(twice.end(), c.expected.begin(), c.expected.end());
            EXPECT_EQ(buffered_samples(), twice);
        }
        clear();
    }
}

TEST_F(CaptureTest, AFailedOpenSaysWhyAndLeavesTheRunningCaptureAlone) {
    struct Case {
        const char* name;
        std::function<void()> script;
        std::string error;
        CaptureFailure failure;
    };
    using enum CaptureFailure;
    const Case cases[] = {
        {"no device", [] { fake_audio_input::set_device(std::nullopt); }, "No input device available", no_microphone},
        {"config unreadable", [] { fake_audio_input::set_config(std::unexpected("device vanished")); },
         "device vanished", failed},
        {"no sample rate", [] { use_device(0, 1, SampleFormat::i16); }, "The input device reports no sample rate",
         failed},
        {"unsupported format", [] { use_device(48000, 2, SampleFormat::unsupported); }, "Unsupported sample format",
         failed},
        {"build fails", [] { use_device(48000, 2, SampleFormat::i16); fake_audio_input::fail_build("busy device"); },
         "busy device", failed},
        {"start fails", [] { use_device(48000, 2, SampleFormat::i16); fake_audio_input::fail_start("cannot start"); },
         "cannot start", failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // A capture already runs at 16 kHz with one sample in its buffer.
            auto running = Capture::open();
            ASSERT_TRUE(running.has_value());
            const std::int16_t one[] = {16384};
            ASSERT_TRUE(fake_audio_input::push_i16(one));
            const std::shared_ptr<SampleBuffer> running_buffer = AUDIO_BUFFER.copy();

            c.script();
            const auto result = Capture::open();
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(result.error().text, c.error);
            EXPECT_EQ(result.error().failure, c.failure);

            // The running stream is neither replaced nor stopped, its buffer
            // still shows, and a failed stream is released.
            EXPECT_EQ(fake_audio_input::live_streams(), 1u);
            EXPECT_EQ(fake_audio_input::running_streams(), 1u);
            EXPECT_EQ(AUDIO_BUFFER.copy(), running_buffer);
            EXPECT_EQ(buffered_samples(), std::vector<float>{0.5f});
        }
        clear();
    }
}

// A 16 kHz capture is given as it came, and its WAV holds those samples.
TEST_F(CaptureTest, CloseAtSixteenKilohertzGivesTheSamplesAsTheyCame) {
    auto capture = Capture::open();
    ASSERT_TRUE(capture.has_value());
    const std::int16_t block[] = {-32768, -1, 0, 1, 32767, 16384};
    ASSERT_TRUE(fake_audio_input::push_i16(block));

    const Closed closed = close_logged(*capture);

    ASSERT_TRUE(closed.samples.has_value()) << closed.samples.error().text;
    std::vector<float> expected;
    for (const std::int16_t x : block) expected.push_back(i16_to_float(x));
    EXPECT_EQ(*closed.samples, expected);
    EXPECT_EQ(closed.log, "[Audio] 6 samples at 16000Hz (0.0s)\n");
    const WavBytes wav = encode_wav(*closed.samples).value();
    ASSERT_EQ(wav.size(), WAV_HEADER_SIZE + 12u);
    const std::int16_t pcm[] = {-32767, 0, 0, 0, 32766, 16383};
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(wav_sample(wav, i), pcm[i]) << i;
    EXPECT_EQ(fake_audio_input::live_streams(), 0u);
    EXPECT_FALSE(AUDIO_BUFFER.copy());
}

// Every third sample of a 48 kHz capture is kept as it is.
TEST_F(CaptureTest, CloseAtFortyEightKilohertzResamplesAndLogs) {
    use_device(48000, 1, SampleFormat::f32);
    auto capture = Capture::open();
    ASSERT_TRUE(capture.has_value());
    std::vector<float> block(480);
    for (int b = 0; b < 100; ++b) {
        for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<float>((b * 480 + i) % 200) / 400.0f;
        ASSERT_TRUE(fake_audio_input::push_f32(block));
    }

    const Closed closed = close_logged(*capture);

    ASSERT_TRUE(closed.samples.has_value()) << closed.samples.error().text;
    ASSERT_EQ(closed.samples->size(), 16000u);
    for (std::size_t i = 0; i < 16000; ++i) {
        ASSERT_EQ((*closed.samples)[i], static_cast<float>((3 * i) % 200) / 400.0f) << i;
    }
    EXPECT_THAT(closed.log, testing::MatchesRegex("\\[Audio\\] 48000 samples at 48000Hz \\(1\\.0s\\)\n"
                                                  "\\[Audio\\] Resample 48000→16000: [0-9]+ms\n"));
    EXPECT_EQ(encode_wav(*closed.samples).value().size(), 32044u);
    EXPECT_EQ(fake_audio_input::live_streams(), 0u);
    EXPECT_FALSE(AUDIO_BUFFER.copy());
}

// 44.1 kHz falls between samples: a ramp on the first channel stays a ramp
// once interpolated, with 16000 samples to the second.
TEST_F(CaptureTest, CloseAtFortyFourKilohertzInterpolatesTheFirstChannel) {
    use_device(44100, 2, SampleFormat::f32);
    auto capture = Capture::open();
    ASSERT_TRUE(capture.has_value());
    constexpr float STEP = 1.0f / 65536.0f;
    std::vector<float> frames;
    for (std::size_t k = 0; k < 44100; ++k) {
        frames.push_back(static_cast<float>(k) * STEP);
        frames.push_back(-1.0f);  // the second channel, never taken
    }
    ASSERT_TRUE(fake_audio_input::push_f32(frames));

    const Closed closed = close_logged(*capture);

    ASSERT_TRUE(closed.samples.has_value()) << closed.samples.error().text;
    ASSERT_EQ(closed.samples->size(), 16000u);
    for (std::size_t i = 0; i < 16000; ++i) {
        const double position = static_cast<double>(i) * 44100.0 / 16000.0;
        ASSERT_NEAR((*closed.samples)[i], position * STEP, 1e-6) << i;
    }
    EXPECT_THAT(closed.log, HasSubstr("[Audio] 44100 samples at 44100Hz (1.0s)\n"));
    EXPECT_THAT(closed.log, testing::ContainsRegex("\\[Audio\\] Resample 44100→16000: [0-9]+ms\n"));
    EXPECT_EQ(encode_wav(*closed.samples).value().size(), 32044u);
}

// Fewer samples than one at 16 kHz: an empty recording, not a failure.
TEST_F(CaptureTest, TwoSamplesAtFortyEightKilohertzGiveAnEmptyRecording) {
    use_device(48000, 2, SampleFormat::i16);
    auto capture = Capture::open();
    ASSERT_TRUE(capture.has_value());
    const std::int16_t frames[] = {1000, 1000, 2000, 2000};
    ASSERT_TRUE(fake_audio_input::push_i16(frames));
    const Closed closed = close_logged(*capture);
    ASSERT_TRUE(closed.samples.has_value());
    EXPECT_TRUE(closed.samples->empty());
    EXPECT_EQ(encode_wav(*closed.samples).value().size(), WAV_HEADER_SIZE);
    EXPECT_THAT(closed.log, HasSubstr("[Audio] 2 samples at 48000Hz (0.0s)\n"));
}

TEST_F(CaptureTest, CloseFailures) {
    // Nothing delivered.
    auto silent = Capture::open();
    ASSERT_TRUE(silent.has_value());
    expect_capture_error(silent->close_16k(), CaptureFailure::nothing_recorded, "No audio recorded");
    EXPECT_EQ(fake_audio_input::live_streams(), 0u);
    EXPECT_FALSE(AUDIO_BUFFER.copy());

    // Closed twice.
    auto twice = Capture::open();
    ASSERT_TRUE(twice.has_value());
    const std::int16_t block[] = {1, 2, 3};
    ASSERT_TRUE(fake_audio_input::push_i16(block));
    ASSERT_TRUE(twice->close_16k().has_value());
    expect_capture_error(twice->close_16k(), CaptureFailure::nothing_recorded, "No audio buffer available");

    // Never opened.
    Capture none;
    EXPECT_EQ(none.rate(), 0u);
    expect_capture_error(none.close_16k(), CaptureFailure::nothing_recorded, "No audio buffer available");
}

// A stream that delivered far less than the time it ran stopped delivering:
// its microphone was lost. Time is moved on instead of waited for.
TEST_F(CaptureTest, AStreamThatStoppedDeliveringLostItsMicrophone) {
    struct Case {
        const char* label;
        std::chrono::milliseconds ran;
        std::size_t samples;  // at 16 kHz
        std::optional<std::string> lost;
    };
    const Case cases[] = {
        {"a live recording", 3000ms, 47000, std::nullopt},
        {"a sound server a second behind", 5000ms, 64000, std::nullopt},
        {"over half delivered, however far behind", 10000ms, 96000, std::nullopt},
        {"under half delivered, exactly two seconds short", 3000ms, 16000, std::nullopt},
        {"far behind, exactly half delivered", 6000ms, 48000, std::nullopt},
        {"a short recording that never started delivering", 1500ms, 0, std::nullopt},
        {"just over two seconds short", 4000ms, 31984,
         "Microphone stopped delivering: 2.0s of audio in a 4.0s recording"},
        {"delivery stopped after 1.3 s of 4 s", 4000ms, 20800,
         "Microphone stopped delivering: 1.3s of audio in a 4.0s recording"},
        {"nothing delivered in 3 s", 3000ms, 0, "Microphone stopped delivering: 0.0s of audio in a 3.0s recording"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        VirtualClock clock;
        auto capture = Capture::open();
        ASSERT_TRUE(capture.has_value());
        if (c.samples > 0) {
            ASSERT_TRUE(fake_audio_input::push_i16(std::vector<std::int16_t>(c.samples, 100)));
        }
        clock.advance(c.ran);
        const Closed closed = close_logged(*capture);
        EXPECT_EQ(fake_audio_input::live_streams(), 0u);
        if (c.lost) {
            expect_capture_error(closed.samples, CaptureFailure::lost, *c.lost);
        } else if (c.samples == 0) {
            expect_capture_error(closed.samples, CaptureFailure::nothing_recorded, "No audio recorded");
        } else {
            ASSERT_TRUE(closed.samples.has_value()) << closed.samples.error().text;
            EXPECT_EQ(closed.samples->size(), c.samples);
        }
    }
}

// The time a recording ran counts from the moment its stream runs: a device
// that takes seconds to open has lost nothing.
TEST_F(CaptureTest, ADeviceSlowToOpenHasNotLostItsMicrophone) {
    VirtualClock clock;
    fake_audio_input::hold_starts();
    std::expected<Capture, CaptureError> opened;
    std::thread opening([&] { opened = Capture::open(); });
    const bool held = fake_audio_input::wait_for_held_start(5s);
    if (held) clock.advance(10s);  // far longer than a stall may last
    fake_audio_input::release_starts();
    opening.join();
    ASSERT_TRUE(held);
    ASSERT_TRUE(opened.has_value()) << opened.error().text;

    ASSERT_TRUE(fake_audio_input::push_i16(std::vector<std::int16_t>(8000, 100)));  // half a second
    const auto samples = opened->close_16k();
    ASSERT_TRUE(samples.has_value()) << samples.error().text;
    EXPECT_EQ(samples->size(), 8000u);
}

TEST_F(CaptureTest, CallbackAppendsWhileAudioBufferIsHeld) {
    auto capture = Capture::open();
    ASSERT_TRUE(capture.has_value());
    const std::int16_t block[] = {16384, 16384};
    std::future<bool> pushed;
    std::future_status status{};
    AUDIO_BUFFER.with([&](std::shared_ptr<SampleBuffer>&) {
        pushed = std::async(std::launch::async, [&] { return fake_audio_input::push_i16(block); });
        // Bounded only so a callback that takes AUDIO_BUFFER fails instead of hanging.
        status = pushed.wait_for(10s);
    });
    // Checked once the lock is released, so that a blocked callback can finish.
    ASSERT_EQ(status, std::future_status::ready);
    EXPECT_TRUE(pushed.get());
    EXPECT_EQ(buffered_samples(), (std::vector<float>{0.5f, 0.5f}));
}

// The device went away while recording: what it delivered before is not a
// recording of what was said, so the close fails and says so.
TEST_F(CaptureTest, StreamErrorLosesTheRecordingAndIsLoggedOnceAtClose) {
    auto capture = Capture::open();
    ASSERT_TRUE(capture.has_value());
    const std::int16_t block[] = {16384};
    ASSERT_TRUE(fake_audio_input::push_i16(block));
    testing::internal::CaptureStderr();
    ASSERT_TRUE(fake_audio_input::raise_error("device unplugged"));
    ASSERT_TRUE(fake_audio_input::raise_error("device unplugged"));
    EXPECT_FALSE(fake_audio_input::push_i16(block));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(buffered_samples(), std::vector<float>{0.5f});

    const Closed closed = close_logged(*capture);
    expect_capture_error(closed.samples, CaptureFailure::lost, "Microphone lost during the recording: device unplugged");
    EXPECT_EQ(closed.log, "Audio stream error: device unplugged\n");
    EXPECT_EQ(fake_audio_input::live_streams(), 0u);
    EXPECT_FALSE(AUDIO_BUFFER.copy());
}

// The next dictation's capture may open before the last one's is let go:
// each keeps its own buffer, and the older one, closed or dropped, leaves
// the newer one's showing.
TEST_F(CaptureTest, TheOlderOfTwoCapturesLeavesTheNewerOneShowing) {
    for (const bool close_older : {true, false}) {
        SCOPED_TRACE(close_older ? "older closed" : "older dropped");
        auto older = Capture::open();
        ASSERT_TRUE(older.has_value());
        const std::int16_t block[] = {16384};
        ASSERT_TRUE(fake_audio_input::push_i16(block));

        use_device(48000, 1, SampleFormat::i16);
        auto newer = Capture::open();
        ASSERT_TRUE(newer.has_value());
        EXPECT_EQ(fake_audio_input::live_streams(), 2u);
        const std::shared_ptr<SampleBuffer> newer_buffer = AUDIO_BUFFER.copy();
        ASSERT_TRUE(newer_buffer);
        EXPECT_EQ(newer_buffer->rate, 48000u);
        EXPECT_TRUE(buffered_samples().empty());

        if (close_older) {
            const auto samples = older->close_16k();
            ASSERT_TRUE(samples.has_value()) << samples.error().text;
            EXPECT_EQ(*samples, std::vector<float>{0.5f});
        } else {
            older->drop();
        }
        EXPECT_EQ(fake_audio_input::live_streams(), 1u);
        EXPECT_EQ(AUDIO_BUFFER.copy(), newer_buffer);

        ASSERT_TRUE(fake_audio_input::push_i16(block));
        EXPECT_EQ(buffered_samples(), std::vector<float>{0.5f});
        newer->drop();
        EXPECT_EQ(fake_audio_input::live_streams(), 0u);
        EXPECT_FALSE(AUDIO_BUFFER.copy());
        clear();
    }
}

// A capture stops its stream however it is let go: dropped, destroyed, or
// assigned over; a moved capture's stream goes with it.
TEST_F(CaptureTest, ACaptureLetGoUnclosedStopsItsStream) {
    {
        auto forgotten = Capture::open();
        ASSERT_TRUE(forgotten.has_value());
        EXPECT_EQ(fake_audio_input::running_streams(), 1u);
    }
    EXPECT_EQ(fake_audio_input::live_streams(), 0u);
    EXPECT_FALSE(AUDIO_BUFFER.copy());

    auto first = Capture::open();
    ASSERT_TRUE(first.has_value());
    Capture held = std::move(*first);
    expect_capture_error(first->close_16k(), CaptureFailure::nothing_recorded, "No audio buffer available");
    EXPECT_EQ(fake_audio_input::live_streams(), 1u);

    auto second = Capture::open();
    ASSERT_TRUE(second.has_value());
    const std::shared_ptr<SampleBuffer> second_buffer = AUDIO_BUFFER.copy();
    held = std::move(*second);
    EXPECT_EQ(fake_audio_input::live_streams(), 1u);
    EXPECT_EQ(AUDIO_BUFFER.copy(), second_buffer);
    const std::int16_t block[] = {16384};
    ASSERT_TRUE(fake_audio_input::push_i16(block));
    const auto samples = held.close_16k();
    ASSERT_TRUE(samples.has_value()) << samples.error().text;
    EXPECT_EQ(*samples, std::vector<float>{0.5f});
}

}  // namespace
