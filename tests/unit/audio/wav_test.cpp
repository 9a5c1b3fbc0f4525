#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>

#include "engine/wav.h"

namespace {

std::vector<float> ramp(std::size_t n) {
    std::vector<float> samples(n);
    std::iota(samples.begin(), samples.end(), 0.0f);
    return samples;
}

std::int16_t sample_at(const WavBytes& wav, std::size_t index) {
    std::int16_t value;
    std::memcpy(&value, wav.data() + WAV_HEADER_SIZE + 2 * index, 2);
    return value;
}

TEST(ResampleTo16k, OutputLengthIsRoundedDown) {
    struct Case {
        std::uint32_t rate;
        std::size_t n;
        std::size_t expected;
    };
    for (const Case& c : {Case{48000, 48000, 16000}, Case{44100, 44100, 16000}, Case{48000, 2, 0},
                          Case{48000, 5, 1}, Case{44100, 3, 1}, Case{16000, 7, 7}, Case{8000, 4, 8},
                          Case{22050, 22050 * 3, 48000}, Case{48000, 0, 0}}) {
        EXPECT_EQ(resample_to_16k(ramp(c.n), c.rate).size(), c.expected) << c.rate << " Hz, " << c.n << " samples";
    }
}

TEST(ResampleTo16k, FromFortyEightKilohertzKeepsEveryThirdSample) {
    std::vector<float> input(48000);
    for (std::size_t i = 0; i < input.size(); ++i) input[i] = std::sin(0.37f * static_cast<float>(i)) * 0.8f;
    const std::vector<float> output = resample_to_16k(input, 48000);
    ASSERT_EQ(output.size(), 16000u);
    for (std::size_t i = 0; i < output.size(); ++i) ASSERT_EQ(output[i], input[3 * i]) << i;
}

TEST(ResampleTo16k, AtSixteenKilohertzReturnsTheSamplesUnchanged) {
    const std::vector<float> input{0.25f, -0.5f, 1.5f, -1.0f, 0.1f};
    EXPECT_EQ(resample_to_16k(input, 16000), input);
}

TEST(ResampleTo16k, InterpolatesLinearlyBetweenNeighbours) {
    // On a ramp the interpolated value is the source position itself.
    const std::vector<float> output = resample_to_16k(ramp(44100), 44100);
    for (std::size_t i : {1u, 2u, 3u, 7u, 1000u, 15999u}) {
        EXPECT_NEAR(output[i], 2.75625 * static_cast<double>(i), 1e-3 * (1 + i * 1e-3)) << i;
    }
}

TEST(ResampleTo16k, BelowSixteenKilohertzHoldsTheLastSample) {
    const std::vector<float> output = resample_to_16k(std::vector<float>{0.0f, 1.0f, -1.0f}, 8000);
    EXPECT_EQ(output, (std::vector<float>{0.0f, 0.5f, 1.0f, 0.0f, -1.0f, -1.0f}));
}

TEST(EncodeWav, HeaderIsTheFortyFourBytesOfMonoSixteenKilohertzPcm) {
    const WavBytes wav = encode_wav(std::vector<float>{0.0f, 0.5f, -1.0f}).value();
    const std::uint8_t expected[44] = {
        'R', 'I', 'F', 'F', 42, 0, 0, 0,  // 36 + 6 bytes of data
        'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
        16, 0, 0, 0,                      // fmt chunk size
        1, 0, 1, 0,                       // PCM, mono
        0x80, 0x3E, 0, 0,                 // 16000 Hz
        0x00, 0x7D, 0, 0,                 // 32000 bytes/s
        2, 0, 16, 0,                      // block alignment, bits
        'd', 'a', 't', 'a', 6, 0, 0, 0,
    };
    ASSERT_EQ(wav.size(), 50u);
    for (std::size_t i = 0; i < 44; ++i) EXPECT_EQ(wav[i], expected[i]) << "byte " << i;
    // Samples little-endian: 0, 16383 (0x3FFF), -32767 (0x8001).
    EXPECT_EQ(wav[44], 0x00);
    EXPECT_EQ(wav[45], 0x00);
    EXPECT_EQ(wav[46], 0xFF);
    EXPECT_EQ(wav[47], 0x3F);
    EXPECT_EQ(wav[48], 0x01);
    EXPECT_EQ(wav[49], 0x80);
}

TEST(EncodeWav, EmptyInputGivesTheHeaderWithNoData) {
    const WavBytes wav = encode_wav({}).value();
    ASSERT_EQ(wav.size(), 44u);
    EXPECT_EQ(wav[4], 36);
    EXPECT_EQ(wav[40] | wav[41] | wav[42] | wav[43], 0);
}

TEST(EncodeWav, LengthIsTheHeaderAndTwoBytesPerSample) {
    const WavBytes wav = encode_wav(std::vector<float>(16000, 0.1f)).value();
    EXPECT_EQ(wav.size(), 32044u);
    const std::uint32_t riff_size = wav[4] | wav[5] << 8 | wav[6] << 16 | static_cast<std::uint32_t>(wav[7]) << 24;
    const std::uint32_t data_size = wav[40] | wav[41] << 8 | wav[42] << 16 | static_cast<std::uint32_t>(wav[43]) << 24;
    EXPECT_EQ(riff_size, 32036u);
    EXPECT_EQ(data_size, 32000u);
}

TEST(EncodeWav, ScalesClampsAndTruncatesEachSample) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float x;
        std::int16_t stored;
    };
    const Case cases[] = {
        {1.0f, 32767},     {-1.0f, -32767},   {0.5f, 16383},  {-0.5f, -16383}, {1.5f, 32767},
        {-1.5f, -32768},   {0.0f, 0},         {-0.0f, 0},     {2e-5f, 0},      {-2e-5f, 0},
        {inf, 32767},      {-inf, -32768},    {std::numeric_limits<float>::quiet_NaN(), 0},
        {0.999969482421875f, 32766},  // the largest i16 conversion comes back one lower
    };
    std::vector<float> input;
    for (const Case& c : cases) input.push_back(c.x);
    const WavBytes wav = encode_wav(input).value();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(sample_at(wav, i), cases[i].stored) << "sample " << cases[i].x;
    }
}

}  // namespace
