#include "engine/audio_capture.h"

#include <fmt/core.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "core/heap_return.h"
#include "core/log.h"
#include "engine/capture_state.h"
#include "platform/audio_input.h"

namespace {

using Clock = std::chrono::steady_clock;

long long whole_ms_since(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

template <typename Sample, typename Convert>
std::vector<float> first_channel(std::span<const Sample> block, std::uint32_t channels, Convert convert) {
    const std::size_t step = channels == 0 ? 1 : channels;
    std::vector<float> converted;
    converted.reserve(block.size() / step);
    for (std::size_t i = 0; i + step <= block.size(); i += step) converted.push_back(convert(block[i]));
    return converted;
}

void append(SampleBuffer& buffer, std::span<const float> samples) {
    std::lock_guard guard(buffer.lock);
    buffer.samples.insert(buffer.samples.end(), samples.begin(), samples.end());
}

std::expected<InputCallback, std::string> callback_for(const InputConfig& config,
                                                        const std::shared_ptr<SampleBuffer>& buffer) {
    const std::uint32_t channels = config.channels;
    switch (config.format) {
        case SampleFormat::i16:
            return InputCallbackI16(
                [buffer, channels](std::span<const std::int16_t> block) { input_callback_i16(*buffer, channels, block); });
        case SampleFormat::u16:
            return InputCallbackU16(
                [buffer, channels](std::span<const std::uint16_t> block) { input_callback_u16(*buffer, channels, block); });
        case SampleFormat::f32:
            return InputCallbackF32(
                [buffer, channels](std::span<const float> block) { input_callback_f32(*buffer, channels, block); });
        case SampleFormat::unsupported:
            break;
    }
    return std::unexpected("Unsupported sample format");
}

std::unexpected<CaptureError> capture_failed(std::string text, CaptureFailure failure = CaptureFailure::failed) {
    return std::unexpected(CaptureError{failure, std::move(text)});
}

// A live microphone delivers as fast as time passes; a sound server may
// hold back a block or two, never seconds.
constexpr double STALL_SECONDS = 2.0;

bool stopped_delivering(double recorded_seconds, double running_seconds) {
    return running_seconds - recorded_seconds > STALL_SECONDS && recorded_seconds < running_seconds / 2;
}

}  // namespace

float i16_to_float(std::int16_t x) { return static_cast<float>(x) / 32768.0f; }

float u16_to_float(std::uint16_t x) { return (static_cast<float>(x) - 32768.0f) / 32768.0f; }

void input_callback_i16(SampleBuffer& buffer, std::uint32_t channels, std::span<const std::int16_t> block) {
    const std::vector<float> converted = first_channel(block, channels, i16_to_float);
    append(buffer, converted);
}

void input_callback_u16(SampleBuffer& buffer, std::uint32_t channels, std::span<const std::uint16_t> block) {
    const std::vector<float> converted = first_channel(block, channels, u16_to_float);
    append(buffer, converted);
}

void input_callback_f32(SampleBuffer& buffer, std::uint32_t channels, std::span<const float> block) {
    if (channels <= 1) {
        append(buffer, block);
        return;
    }
    const std::vector<float> first = first_channel(block, channels, [](float x) { return x; });
    append(buffer, first);
}

void input_stream_error(SampleBuffer& buffer, const std::string& text) {
    log_line("Audio stream error: {}", text);
    std::lock_guard guard(buffer.lock);
    if (!buffer.stream_error) buffer.stream_error = text;
}

std::expected<void, CaptureError> start_capture() {
    const std::optional<InputDevice> device = default_input_device();
    if (!device) return std::unexpected(CaptureError{CaptureFailure::no_microphone, "No input device available"});

    const std::expected<InputConfig, std::string> config = default_input_config(*device);
    if (!config) return capture_failed(config.error());

    SAMPLE_RATE.set(config->sample_rate);

    // Before the buffer grows: a long capture's samples then go back to the
    // system when the dictation drops them.
    keep_heap_returnable();
    auto buffer = std::make_shared<SampleBuffer>();
    std::shared_ptr<SampleBuffer> previous_buffer = AUDIO_BUFFER.with([&](auto& slot) { return std::exchange(slot, buffer); });
    previous_buffer.reset();

    std::expected<InputCallback, std::string> callback = callback_for(*config, buffer);
    if (!callback) return capture_failed(callback.error());

    auto stream = build_input_stream(*device, *config, std::move(*callback),
                                     [buffer](const std::string& text) { input_stream_error(*buffer, text); });
    if (!stream) return capture_failed(stream.error());

    if (auto started = (*stream)->start(); !started) return capture_failed(started.error());
    {
        // From the moment it runs: a device slow to open has lost nothing.
        std::lock_guard guard(buffer->lock);
        buffer->started = Clock::now();
    }

    std::shared_ptr<AudioInputStream> previous_stream =
        AUDIO_STREAM.with([&](auto& slot) { return std::exchange(slot, std::shared_ptr<AudioInputStream>(std::move(*stream))); });
    // Dropped outside the lock: stopping a stream waits for its audio thread.
    previous_stream.reset();
    return {};
}

std::expected<RecordedSamples, CaptureError> take_recorded_samples() {
    // The stream goes first, so no callback appends after the samples are
    // taken; an error that ended it is handed to its buffer as it goes.
    AUDIO_STREAM.take().reset();

    const std::shared_ptr<SampleBuffer> buffer = AUDIO_BUFFER.take();
    if (!buffer) return capture_failed("No audio buffer available", CaptureFailure::nothing_recorded);

    RecordedSamples recorded;
    std::optional<std::string> stream_error;
    Clock::time_point started;
    {
        std::lock_guard guard(buffer->lock);
        recorded.samples = std::exchange(buffer->samples, {});
        stream_error = buffer->stream_error;
        started = buffer->started;
    }
    recorded.rate = SAMPLE_RATE.copy();
    if (stream_error) {
        return capture_failed("Microphone lost during the recording: " + *stream_error, CaptureFailure::lost);
    }
    const double running = std::chrono::duration<double>(Clock::now() - started).count();
    const double held = recorded.rate == 0 ? 0.0 : static_cast<double>(recorded.samples.size()) / recorded.rate;
    if (stopped_delivering(held, running)) {
        return capture_failed(fmt::format("Microphone stopped delivering: {:.1f}s of audio in a {:.1f}s recording",
                                          held, running),
                              CaptureFailure::lost);
    }
    if (recorded.samples.empty()) return capture_failed("No audio recorded", CaptureFailure::nothing_recorded);
    return recorded;
}

std::expected<WavBytes, CaptureError> stop_capture() {
    const auto started = Clock::now();
    auto recorded = take_recorded_samples();
    if (!recorded) return std::unexpected(recorded.error());
    std::vector<float> samples = std::move(recorded->samples);
    const std::uint32_t rate = recorded->rate;
    log_line("[Audio] {} samples at {}Hz ({:.1f}s)", samples.size(), rate,
             static_cast<double>(samples.size()) / rate);

    if (rate != WAV_SAMPLE_RATE) {
        const auto resample_started = Clock::now();
        samples = resample_to_16k(samples, rate);
        log_line("[Audio] Resample {}→16000: {}ms", rate, whole_ms_since(resample_started));
    }

    const auto encode_started = Clock::now();
    std::expected<WavBytes, std::string> wav = encode_wav(samples);
    if (!wav) return capture_failed(wav.error());
    log_line("[Audio] WAV encode: {}ms, size: {}KB", whole_ms_since(encode_started), wav->size() / 1024);
    log_line("[Audio] Total stop_capture: {}ms", whole_ms_since(started));
    return std::move(*wav);
}
