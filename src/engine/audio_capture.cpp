#include "engine/audio_capture.h"

#include <fmt/core.h>

#include <utility>

#include "core/heap_return.h"
#include "core/log.h"
#include "engine/capture_state.h"
#include "engine/wav.h"
#include "platform/audio_input.h"

namespace {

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

// The buffer stops being the running one, unless a newer capture's already is.
void stop_showing(const std::shared_ptr<SampleBuffer>& buffer) {
    AUDIO_BUFFER.with([&](auto& slot) {
        if (slot == buffer) slot.reset();
    });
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

std::expected<Capture, CaptureError> Capture::open() {
    const std::optional<InputDevice> device = default_input_device();
    if (!device) return std::unexpected(CaptureError{CaptureFailure::no_microphone, "No input device available"});

    const std::expected<InputConfig, std::string> config = default_input_config(*device);
    if (!config) return capture_failed(config.error());
    if (config->sample_rate == 0) return capture_failed("The input device reports no sample rate");

    // Before the buffer grows: a long capture's samples then go back to the
    // system when the dictation drops them.
    keep_heap_returnable();
    auto buffer = std::make_shared<SampleBuffer>(config->sample_rate);

    std::expected<InputCallback, std::string> callback = callback_for(*config, buffer);
    if (!callback) return capture_failed(callback.error());

    auto stream = build_input_stream(*device, *config, std::move(*callback),
                                     [buffer](const std::string& text) { input_stream_error(*buffer, text); });
    if (!stream) return capture_failed(stream.error());

    if (auto started = (*stream)->start(); !started) return capture_failed(started.error());
    {
        // From the moment it runs: a device slow to open has lost nothing.
        std::lock_guard guard(buffer->lock);
        buffer->started = clock_now();
    }
    AUDIO_BUFFER.set(buffer);
    return Capture(std::move(buffer), std::move(*stream));
}

Capture::Capture(std::shared_ptr<SampleBuffer> buffer, std::unique_ptr<AudioInputStream> stream)
    : buffer_(std::move(buffer)), stream_(std::move(stream)) {}

Capture::Capture() = default;

Capture::Capture(Capture&&) noexcept = default;

Capture& Capture::operator=(Capture&& other) noexcept {
    if (this != &other) {
        drop();
        buffer_ = std::move(other.buffer_);
        stream_ = std::move(other.stream_);
    }
    return *this;
}

Capture::~Capture() { drop(); }

std::uint32_t Capture::rate() const { return buffer_ ? buffer_->rate : 0; }

void Capture::drop() {
    stream_.reset();
    if (buffer_) stop_showing(buffer_);
    buffer_.reset();
}

std::expected<std::vector<float>, CaptureError> Capture::close_16k() {
    // The stream goes first, so no callback appends after the samples are
    // taken; an error that ended it is handed to its buffer as it goes.
    stream_.reset();
    const std::shared_ptr<SampleBuffer> buffer = std::exchange(buffer_, nullptr);
    if (!buffer) return capture_failed("No audio buffer available", CaptureFailure::nothing_recorded);
    stop_showing(buffer);

    std::vector<float> samples;
    std::optional<std::string> stream_error;
    SteadyTime started;
    {
        std::lock_guard guard(buffer->lock);
        samples = std::exchange(buffer->samples, {});
        stream_error = buffer->stream_error;
        started = buffer->started;
    }
    const std::uint32_t rate = buffer->rate;
    if (stream_error) {
        return capture_failed("Microphone lost during the recording: " + *stream_error, CaptureFailure::lost);
    }
    const double running = std::chrono::duration<double>(clock_now() - started).count();
    const double held = static_cast<double>(samples.size()) / rate;
    if (stopped_delivering(held, running)) {
        return capture_failed(fmt::format("Microphone stopped delivering: {:.1f}s of audio in a {:.1f}s recording",
                                          held, running),
                              CaptureFailure::lost);
    }
    if (samples.empty()) return capture_failed("No audio recorded", CaptureFailure::nothing_recorded);
    log_line("[Audio] {} samples at {}Hz ({:.1f}s)", samples.size(), rate, held);
    if (rate == WAV_SAMPLE_RATE) return samples;
    const SteadyTime resample_started = clock_now();
    std::vector<float> resampled = resample_to_16k(samples, rate);
    log_line("[Audio] Resample {}→16000: {}ms", rate, ms_since(resample_started));
    return resampled;
}
