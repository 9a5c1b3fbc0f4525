#pragma once
// Recording the default microphone into the process-wide SampleBuffer and
// turning the recording into the 16 kHz WAV the rest of the system exchanges.
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "core/sample_buffer.h"
#include "engine/capture_error.h"
#include "engine/wav.h"

// Opens the default input device at its own rate, channel count and format,
// puts a new buffer in AUDIO_BUFFER and the running stream in AUDIO_STREAM.
// Fixes the heap's thresholds first (core/heap_return.h), so a long capture's
// samples go back to the system once the dictation drops them. With no
// input device at all nothing is probed further and the failure says so.
std::expected<void, CaptureError> start_capture();

// A recording's samples, one channel at the device's rate.
struct RecordedSamples {
    std::vector<float> samples;
    std::uint32_t rate = 0;
};

// Drops the stream, then takes its samples, so that no callback appends
// after the take. A stream that ended on an error, or that delivered less
// than half of the time it ran and over two seconds short, lost its
// microphone; none of its audio is given.
std::expected<RecordedSamples, CaptureError> take_recorded_samples();

// take_recorded_samples, returned as a WAV recording.
std::expected<WavBytes, CaptureError> stop_capture();

// Integer samples scaled into -1.0 .. 1.0.
float i16_to_float(std::int16_t x);
float u16_to_float(std::uint16_t x);

// The stream callbacks: interleaved blocks of `channels` channels; each frame
// appends its first channel, so the buffer stays one channel. Conversion is
// done before the buffer's lock is taken.
void input_callback_i16(SampleBuffer& buffer, std::uint32_t channels, std::span<const std::int16_t> block);
void input_callback_u16(SampleBuffer& buffer, std::uint32_t channels, std::span<const std::uint16_t> block);
void input_callback_f32(SampleBuffer& buffer, std::uint32_t channels, std::span<const float> block);

// The stream's error callback: the error is printed and kept with the
// buffer the stream filled.
void input_stream_error(SampleBuffer& buffer, const std::string& text);
