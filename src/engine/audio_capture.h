#pragma once
// Recording the default microphone: a capture is a value its dictation holds,
// opened at the start and closed once, at the stop, into the 16 kHz samples
// that recognition and the WAV recording are made from.
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/sample_buffer.h"
#include "engine/capture_error.h"

class AudioInputStream;  // platform audio_input

class Capture {
public:
    // Opens the default input device at its own rate, channel count and
    // format, and makes its buffer the running one (AUDIO_BUFFER). Fixes the
    // heap's thresholds first (core/heap_return.h), so a long capture's
    // samples go back to the system once it is dropped. Blocks while the
    // sound server opens the stream: run it on the blocking pool.
    static std::expected<Capture, CaptureError> open();

    // No capture: nothing to close.
    Capture();
    Capture(Capture&&) noexcept;
    Capture& operator=(Capture&&) noexcept;
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;
    // A capture never closed is dropped.
    ~Capture();

    // Stops the stream, then takes its samples, so that no callback appends
    // after the take, and gives them at 16 kHz. A stream that ended on an
    // error, or that delivered less than half of the time it ran and over two
    // seconds short, lost its microphone: none of its audio is given. Resamples:
    // run it on the blocking pool. A capture is closed once; it is empty after.
    std::expected<std::vector<float>, CaptureError> close_16k();

    // Stops the stream and keeps nothing.
    void drop();

    // The device's rate.
    std::uint32_t rate() const;

private:
    Capture(std::shared_ptr<SampleBuffer> buffer, std::unique_ptr<AudioInputStream> stream);

    std::shared_ptr<SampleBuffer> buffer_;
    std::unique_ptr<AudioInputStream> stream_;
};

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
