#include <gtest/gtest.h>

#include "core/runtime.h"

#include <cmath>
#include <limits>

#include "capture_fixture.h"
#include "engine/audio_capture.h"
#include "engine/input_level.h"
#include "speech/fake/speech_fake.h"

namespace {

std::vector<float> concat(std::vector<float> a, const std::vector<float>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<float> square_wave(std::size_t n) {
    std::vector<float> samples(n);
    for (std::size_t i = 0; i < n; ++i) samples[i] = i % 2 == 0 ? 1.0f : -1.0f;
    return samples;
}

class InputLevelTest : public CaptureTest {
protected:
    void SetUp() override {
        CaptureTest::SetUp();
        fake_speech_reset();
    }
};

// The meter reads the dictation's running capture, at the device's rate.
TEST_F(InputLevelTest, LevelOfTheLastFiftyMilliseconds) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::uint32_t rate;
        std::vector<float> samples;
        float level;
    };
    const Case cases[] = {
        {"full-scale square wave", 16000, square_wave(1600), 1.0f},
        {"constant 0.1", 16000, std::vector<float>(1600, 0.1f), 0.5f},
        {"silence", 48000, std::vector<float>(4800, 0.0f), 0.0f},
        {"fewer samples than the window", 48000, std::vector<float>(1000, 0.1f), 0.5f},
        {"only the last r/20 samples count at 16 kHz",
         16000, concat(square_wave(5000), std::vector<float>(800, 0.1f)), 0.5f},
        {"only the last r/20 samples count at 48 kHz",
         48000, concat(square_wave(5000), std::vector<float>(2400, 0.0f)), 0.0f},
        // Sound only in the window's older part: a window of 16 kHz's length
        // would hear silence.
        {"all of the last r/20 samples count at 48 kHz", 48000,
         concat(square_wave(5000), concat(std::vector<float>(1600, 0.1f), std::vector<float>(800, 0.0f))),
         std::sqrt(1600 * 0.01f / 2400) * 5.0f},
        {"all of the last r/20 samples count at 44.1 kHz", 44100,
         concat(square_wave(5000), concat(std::vector<float>(1405, 0.1f), std::vector<float>(800, 0.0f))),
         std::sqrt(1405 * 0.01f / 2205) * 5.0f},
        {"one loud sample at the window's oldest end", 16000,
         concat({0.0f}, concat({1.0f}, std::vector<float>(799, 0.0f))), std::sqrt(1.0f / 800.0f) * 5.0f},
        {"a NaN in the window", 16000, concat(std::vector<float>(799, 0.0f), {nan}), 1.0f},
        {"a NaN before the window", 16000, concat({nan}, std::vector<float>(800, 0.1f)), 0.5f},
        {"no samples yet", 16000, {}, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dictation_with(c.rate, c.samples);
        const Json level = get_audio_level();
        ASSERT_TRUE(level.is_number());
        EXPECT_NEAR(level.get<float>(), c.level, 1e-5f);
    }
}

TEST_F(InputLevelTest, NothingRunningGivesZeroAndNull) {
    const std::vector<float> loud = square_wave(48000);
    auto expect_nothing = [] {
        EXPECT_EQ(get_audio_level().get<float>(), 0.0f);
        EXPECT_FALSE(capture_so_far().has_value());
        EXPECT_TRUE(wait_for_task(stream_chunk()).is_null());
        EXPECT_TRUE(fake_speech_requests().empty());
    };
    {
        SCOPED_TRACE("a capture running with no dictation recording");
        use_device(16000, 1, SampleFormat::f32);
        auto capture = Capture::open();
        ASSERT_TRUE(capture.has_value());
        ASSERT_TRUE(fake_audio_input::push_f32(loud));
        expect_nothing();
    }
    {
        SCOPED_TRACE("a dictation recording with no running buffer");
        dictation_with(16000, loud);
        AUDIO_BUFFER.take().reset();
        expect_nothing();
    }
    {
        SCOPED_TRACE("the dictation ended");
        dictation_with(16000, loud);
        end_dictation();
        expect_nothing();
    }
}

TEST_F(InputLevelTest, CaptureSoFarNeedsJustUnderThreeSecondsOfAudio) {
    struct Case {
        std::uint32_t rate;
        std::size_t samples;
        std::optional<std::size_t> wav_size;
    };
    for (const Case& c : {Case{16000, 46400, std::nullopt}, Case{16000, 47977, std::nullopt},
                          Case{16000, 47978, 96000}, Case{16000, 48000, 96044}, Case{48000, 144000, 96044},
                          Case{44100, 132300, 96044}, Case{48000, 2, std::nullopt}, Case{16000, 0, std::nullopt}}) {
        SCOPED_TRACE(testing::Message() << c.samples << " samples at " << c.rate);
        dictation_with(c.rate, std::vector<float>(c.samples, 0.25f));
        const std::optional<WavBytes> wav = capture_so_far();
        ASSERT_EQ(wav.has_value(), c.wav_size.has_value());
        if (wav) {
            EXPECT_EQ(wav->size(), *c.wav_size);
        }
    }
}

TEST_F(InputLevelTest, CaptureSoFarIsTheWholeCaptureAndLeavesItInPlace) {
    std::vector<float> samples(3 * 48000);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<float>(i % 97) / 100.0f;
    dictation_with(48000, samples);
    const std::optional<WavBytes> wav = capture_so_far();
    ASSERT_TRUE(wav.has_value());
    EXPECT_EQ(*wav, encode_wav(resample_to_16k(samples, 48000)).value());
    EXPECT_EQ(buffered_samples(), samples);
    EXPECT_TRUE(AUDIO_BUFFER.copy());
}

}  // namespace
