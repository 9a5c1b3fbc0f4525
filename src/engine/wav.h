#pragma once
// The one audio unit the system exchanges: 16 kHz, mono, 16-bit PCM WAV.
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

using WavBytes = std::vector<std::uint8_t>;

inline constexpr std::uint32_t WAV_SAMPLE_RATE = 16000;
inline constexpr std::size_t WAV_HEADER_SIZE = 44;

// Linear interpolation from `rate` (never 0) to 16 kHz, with no low-pass
// filter and the output length rounded down; the last sample is held.
std::vector<float> resample_to_16k(std::span<const float> samples, std::uint32_t rate);

// The WAV recording of 16 kHz samples: scaled by 32767, clamped, truncated;
// NaN becomes 0. Fails only when the data would not fit the RIFF sizes.
std::expected<WavBytes, std::string> encode_wav(std::span<const float> samples);
