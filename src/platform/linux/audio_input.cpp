// The default input device through RtAudio's PulseAudio back end.
#include "platform/audio_input.h"

#include <rtaudio/RtAudio.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

class RtAudioInputStream;

// RtAudio hands stream errors to a plain function without any context, so
// the live streams are kept here. An error raised on the audio thread goes
// to the newest live stream, the one a capture is using.
std::mutex LIVE_STREAMS_LOCK;
std::vector<RtAudioInputStream*> LIVE_STREAMS;

// While a thread opens, starts or stops a stream, an error RtAudio reports
// synchronously belongs to that call, not to the running capture.
thread_local std::string* CALLING_THREAD_ERROR = nullptr;

class CallingThreadError {
public:
    explicit CallingThreadError(std::string& text) : previous_(CALLING_THREAD_ERROR) { CALLING_THREAD_ERROR = &text; }
    ~CallingThreadError() { CALLING_THREAD_ERROR = previous_; }
    CallingThreadError(const CallingThreadError&) = delete;
    CallingThreadError& operator=(const CallingThreadError&) = delete;

private:
    std::string* previous_;
};

void on_library_error(RtAudioError::Type type, const std::string& text);

int on_block(void* output, void* input, unsigned int frames, double stream_time, RtAudioStreamStatus status,
             void* user);

class RtAudioInputStream final : public AudioInputStream {
public:
    RtAudioInputStream(std::uint32_t channels, InputCallback on_samples, StreamErrorCallback on_error)
        : channels_(channels), on_samples_(std::move(on_samples)), on_error_(std::move(on_error)) {
        audio_.showWarnings(false);
    }

    ~RtAudioInputStream() override {
        {
            std::lock_guard guard(LIVE_STREAMS_LOCK);
            std::erase(LIVE_STREAMS, this);
        }
        std::string ignored;
        CallingThreadError scope(ignored);
        try {
            if (audio_.isStreamRunning()) audio_.stopStream();
            if (audio_.isStreamOpen()) audio_.closeStream();
        } catch (const RtAudioError&) {
            // The stream is going away; nothing is left to report to.
        }
    }

    RtAudioInputStream(const RtAudioInputStream&) = delete;
    RtAudioInputStream& operator=(const RtAudioInputStream&) = delete;

    std::expected<void, std::string> open(const InputDevice& device, std::uint32_t sample_rate, SampleFormat format) {
        RtAudio::StreamParameters parameters;
        parameters.deviceId = device.id;
        parameters.nChannels = channels_;
        // RtAudio has no default block size for PulseAudio (0 frames reads
        // nothing and fails every read); 512 frames is about 11 ms at 48 kHz.
        unsigned int buffer_frames = 512;
        std::string error;
        CallingThreadError scope(error);
        try {
            audio_.openStream(nullptr, &parameters, rtaudio_format(format), sample_rate, &buffer_frames, &on_block,
                              this, nullptr, &on_library_error);
        } catch (const RtAudioError& failure) {
            return std::unexpected(failure.getMessage());
        }
        if (!audio_.isStreamOpen()) return std::unexpected(error.empty() ? "Cannot open the input stream" : error);
        return {};
    }

    std::expected<void, std::string> start() override {
        std::string error;
        {
            CallingThreadError scope(error);
            try {
                audio_.startStream();
            } catch (const RtAudioError& failure) {
                return std::unexpected(failure.getMessage());
            }
        }
        if (!audio_.isStreamRunning()) return std::unexpected(error.empty() ? "Cannot start the input stream" : error);
        std::lock_guard guard(LIVE_STREAMS_LOCK);
        LIVE_STREAMS.push_back(this);
        return {};
    }

    void deliver(const void* input, unsigned int frames, RtAudioStreamStatus status) {
        if (status & RTAUDIO_INPUT_OVERFLOW) on_error_("input overflow: samples were lost");
        if (input == nullptr) return;
        const std::size_t count = std::size_t{frames} * channels_;
        std::visit(
            [&](const auto& callback) {
                using Callback = std::decay_t<decltype(callback)>;
                if constexpr (std::is_same_v<Callback, InputCallbackI16>) {
                    callback(std::span(static_cast<const std::int16_t*>(input), count));
                } else if constexpr (std::is_same_v<Callback, InputCallbackF32>) {
                    callback(std::span(static_cast<const float*>(input), count));
                }
                // RtAudio has no unsigned 16-bit format, so such a stream is never opened.
            },
            on_samples_);
    }

    void report(const std::string& text) { on_error_(text); }

private:
    static RtAudioFormat rtaudio_format(SampleFormat format) {
        return format == SampleFormat::f32 ? RTAUDIO_FLOAT32 : RTAUDIO_SINT16;
    }

    RtAudio audio_{RtAudio::LINUX_PULSE};
    std::uint32_t channels_;
    InputCallback on_samples_;
    StreamErrorCallback on_error_;
};

void on_library_error(RtAudioError::Type /*type*/, const std::string& text) {
    if (CALLING_THREAD_ERROR != nullptr) {
        *CALLING_THREAD_ERROR = text;
        return;
    }
    std::lock_guard guard(LIVE_STREAMS_LOCK);
    if (!LIVE_STREAMS.empty()) LIVE_STREAMS.back()->report(text);
}

int on_block(void* /*output*/, void* input, unsigned int frames, double /*stream_time*/, RtAudioStreamStatus status,
             void* user) {
    try {
        static_cast<RtAudioInputStream*>(user)->deliver(input, frames, status);
    } catch (...) {
        // Nothing may unwind into the audio library's thread.
    }
    return 0;
}

SampleFormat preferred_format(RtAudioFormat native_formats) {
    if (native_formats & RTAUDIO_SINT16) return SampleFormat::i16;
    if (native_formats & RTAUDIO_FLOAT32) return SampleFormat::f32;
    return SampleFormat::unsupported;
}

}  // namespace

std::optional<InputDevice> default_input_device() {
    try {
        RtAudio audio(RtAudio::LINUX_PULSE);
        audio.showWarnings(false);
        const unsigned int count = audio.getDeviceCount();
        if (count == 0) return std::nullopt;
        const unsigned int id = audio.getDefaultInputDevice();
        if (id >= count) return std::nullopt;
        const RtAudio::DeviceInfo info = audio.getDeviceInfo(id);
        if (!info.probed || info.inputChannels == 0) return std::nullopt;
        return InputDevice{id, info.name};
    } catch (const RtAudioError&) {
        return std::nullopt;
    }
}

std::expected<InputConfig, std::string> default_input_config(const InputDevice& device) {
    try {
        RtAudio audio(RtAudio::LINUX_PULSE);
        audio.showWarnings(false);
        if (device.id >= audio.getDeviceCount()) return std::unexpected("Input device " + device.name + " is gone");
        const RtAudio::DeviceInfo info = audio.getDeviceInfo(device.id);
        if (!info.probed || info.inputChannels == 0 || info.preferredSampleRate == 0) {
            return std::unexpected("Cannot read the configuration of input device " + device.name);
        }
        return InputConfig{info.preferredSampleRate, info.inputChannels, preferred_format(info.nativeFormats)};
    } catch (const RtAudioError& failure) {
        return std::unexpected(failure.getMessage());
    }
}

std::expected<std::unique_ptr<AudioInputStream>, std::string> build_input_stream(const InputDevice& device,
                                                                               const InputConfig& config,
                                                                               InputCallback on_samples,
                                                                               StreamErrorCallback on_error) {
    const bool matches = (config.format == SampleFormat::i16 && std::holds_alternative<InputCallbackI16>(on_samples)) ||
                         (config.format == SampleFormat::f32 && std::holds_alternative<InputCallbackF32>(on_samples));
    if (!matches) return std::unexpected("The input stream cannot deliver this sample format");
    try {
        auto stream = std::make_unique<RtAudioInputStream>(config.channels, std::move(on_samples), std::move(on_error));
        if (auto opened = stream->open(device, config.sample_rate, config.format); !opened) {
            return std::unexpected(opened.error());
        }
        return stream;
    } catch (const RtAudioError& failure) {
        return std::unexpected(failure.getMessage());
    }
}
