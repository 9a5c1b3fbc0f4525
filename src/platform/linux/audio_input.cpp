// The default input device through RtAudio's PulseAudio back end.
#include "platform/audio_input.h"

#include <rtaudio/RtAudio.h>

#include <atomic>

namespace {

class RtAudioInputStream;

// While a thread opens, starts or stops a stream, an error RtAudio reports
// synchronously belongs to that call, not to the running capture.
thread_local std::string* CALLING_THREAD_ERROR = nullptr;

// RtAudio hands stream errors to a plain function without any context; an
// error raised on a stream's own audio thread belongs to the stream whose
// block that thread delivered last.
thread_local RtAudioInputStream* AUDIO_THREAD_STREAM = nullptr;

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

// RtAudio's PulseAudio back end calls the callback first and reads the next
// block after it returns, so each call carries the block read in the round
// before: the first call an empty buffer, and the call after a failed read
// the previous block once more. Only blocks that followed a good read are
// delivered; the first failed read ends the delivery and the stream, which
// would otherwise spin on a vanished device. The error is reported once,
// when the stream is dropped, never from the audio thread.
class RtAudioInputStream final : public AudioInputStream {
public:
    RtAudioInputStream(std::uint32_t channels, InputCallback on_samples, StreamErrorCallback on_error)
        : channels_(channels), on_samples_(std::move(on_samples)), on_error_(std::move(on_error)) {
        audio_.showWarnings(false);
    }

    ~RtAudioInputStream() override {
        {
            std::string ignored;
            CallingThreadError scope(ignored);
            try {
                if (audio_.isStreamRunning()) audio_.stopStream();
                if (audio_.isStreamOpen()) audio_.closeStream();
            } catch (const RtAudioError&) {
                // The stream is going away; nothing is left to report to.
            }
        }
        // The audio thread has ended: what it recorded can be read safely.
        if (failed_.load()) on_error_(failure_);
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
        CallingThreadError scope(error);
        try {
            audio_.startStream();
        } catch (const RtAudioError& failure) {
            return std::unexpected(failure.getMessage());
        }
        if (!audio_.isStreamRunning()) return std::unexpected(error.empty() ? "Cannot start the input stream" : error);
        return {};
    }

    // On the audio thread. The answer tells RtAudio to go on (0) or stop (1).
    int deliver(const void* input, unsigned int frames) {
        AUDIO_THREAD_STREAM = this;
        if (failed_.load()) return 1;
        const bool after_a_read = reads_begun_;
        reads_begun_ = true;
        if (!after_a_read || input == nullptr) return 0;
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
        return 0;
    }

    // On the audio thread: only the first error is kept.
    void fail(const std::string& text) {
        if (failed_.load()) return;
        failure_ = text;
        failed_.store(true);
    }

private:
    static RtAudioFormat rtaudio_format(SampleFormat format) {
        return format == SampleFormat::f32 ? RTAUDIO_FLOAT32 : RTAUDIO_SINT16;
    }

    RtAudio audio_{RtAudio::LINUX_PULSE};
    std::uint32_t channels_;
    InputCallback on_samples_;
    StreamErrorCallback on_error_;
    bool reads_begun_ = false;  // audio thread only
    std::atomic<bool> failed_{false};
    std::string failure_;  // written once before failed_ is set
};

void on_library_error(RtAudioError::Type /*type*/, const std::string& text) {
    if (CALLING_THREAD_ERROR != nullptr) {
        *CALLING_THREAD_ERROR = text;
        return;
    }
    if (AUDIO_THREAD_STREAM != nullptr) AUDIO_THREAD_STREAM->fail(text);
}

int on_block(void* /*output*/, void* input, unsigned int frames, double /*stream_time*/,
             RtAudioStreamStatus /*status*/, void* user) {
    try {
        return static_cast<RtAudioInputStream*>(user)->deliver(input, frames);
    } catch (...) {
        // Nothing may unwind into the audio library's thread.
        return 0;
    }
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
