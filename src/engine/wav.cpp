#include "engine/wav.h"

#include <cmath>
#include <limits>

std::vector<float> resample_to_16k(std::span<const float> samples, std::uint32_t rate) {
    const std::size_t n = samples.size();
    const double ratio = static_cast<double>(rate) / WAV_SAMPLE_RATE;
    const auto m = static_cast<std::size_t>(static_cast<double>(n) / ratio);
    std::vector<float> out(m);
    for (std::size_t i = 0; i < m; ++i) {
        const double position = ratio * static_cast<double>(i);
        const auto k = static_cast<std::size_t>(position);
        const auto fraction = static_cast<float>(position - static_cast<double>(k));
        if (k + 1 < n) {
            out[i] = (1.0f - fraction) * samples[k] + samples[k + 1] * fraction;
        } else if (k < n) {
            out[i] = samples[k];
        } else {
            out[i] = 0.0f;
        }
    }
    return out;
}

namespace {

void put_u16(std::uint8_t* at, std::uint16_t value) {
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

void put_u32(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void put_tag(std::uint8_t* at, const char (&tag)[5]) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(tag[i]);
}

std::int16_t pcm16(float x) {
    if (std::isnan(x)) return 0;
    float y = x * 32767.0f;
    if (y < -32768.0f) y = -32768.0f;
    if (y > 32767.0f) y = 32767.0f;
    return static_cast<std::int16_t>(y);
}

}  // namespace

std::expected<WavBytes, std::string> encode_wav(std::span<const float> samples) {
    constexpr std::uint64_t max_data = std::numeric_limits<std::uint32_t>::max() - 36;
    const std::uint64_t data_size = 2 * static_cast<std::uint64_t>(samples.size());
    if (data_size > max_data) return std::unexpected("WAV recording too long: " + std::to_string(samples.size()) + " samples");

    WavBytes wav(WAV_HEADER_SIZE + data_size);
    std::uint8_t* header = wav.data();
    put_tag(header + 0, "RIFF");
    put_u32(header + 4, static_cast<std::uint32_t>(36 + data_size));
    put_tag(header + 8, "WAVE");
    put_tag(header + 12, "fmt ");
    put_u32(header + 16, 16);
    put_u16(header + 20, 1);  // PCM integer
    put_u16(header + 22, 1);  // mono
    put_u32(header + 24, WAV_SAMPLE_RATE);
    put_u32(header + 28, WAV_SAMPLE_RATE * 2);
    put_u16(header + 32, 2);
    put_u16(header + 34, 16);
    put_tag(header + 36, "data");
    put_u32(header + 40, static_cast<std::uint32_t>(data_size));

    std::uint8_t* out = wav.data() + WAV_HEADER_SIZE;
    for (const float x : samples) {
        put_u16(out, static_cast<std::uint16_t>(pcm16(x)));
        out += 2;
    }
    return wav;
}
