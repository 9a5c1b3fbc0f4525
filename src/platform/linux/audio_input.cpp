// The default input device through RtAudio's PulseAudio back end. Every
// call that makes RtAudio probe the server asks PulseAudio first whether it
// has its default devices: without them the probe crashes.
#include "platform/audio_input.h"

#include <rtaudio/RtAudio.h>

#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "platform/linux/pulse_defaults.h"

namespace {

struct Delivery;

// While a thread opens, starts or stops a stream, an error RtAudio reports
// synchronously belongs to that call, not to the running capture.
thread_local std::string* CALLING_THREAD_ERROR = nullptr;

// RtAudio hands stream errors to a plain function without any context; an
// error raised on a stream's own audio thread belongs to the stream whose
// block that thread delivered last.
thread_local Delivery* AUDIO_THREAD_DELIVERY = nullptr;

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

// What the audio thread hands on, and the gate that ends the handing on.
//
// RtAudio's PulseAudio back end calls the callback first and reads the next
// block after it returns, so each call carries the block read in the round
// before: the first call an empty buffer, and the call after a failed read
// the previous block once more. Only blocks that followed a good read are
// delivered; the first failed read ends the delivery and the stream, which
// would otherwise spin on a vanished device. The error is reported once,
// when the stream is dropped, never from the audio thread.
struct Delivery {
    Delivery(std::uint32_t channel_count, InputCallback callback)
        : channels(channel_count), on_samples(std::move(callback)) {}

    // On the audio thread. The answer tells RtAudio to go on (0) or stop (1).
    // After the close the closing thread stops the stream: the audio thread
    // must not stop it at the same time.
    int deliver(const void* input, unsigned int frames) {
        AUDIO_THREAD_DELIVERY = this;
        std::lock_guard guard(lock);
        if (closed) return 0;
        if (failed) return 1;
        const bool after_a_read = reads_begun;
        reads_begun = true;
        if (!after_a_read || input == nullptr) return 0;
        const std::size_t count = std::size_t{frames} * channels;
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
            on_samples);
        return 0;
    }

    // On the audio thread: only the first error, and none after the close, is kept.
    void fail(const std::string& text) {
        std::lock_guard guard(lock);
        if (closed || failed) return;
        failure = text;
        failed = true;
    }

    // Once it returns, no block is delivered any more. The error of the
    // stream, when it had one.
    std::optional<std::string> close() {
        std::lock_guard guard(lock);
        closed = true;
        return failed ? std::optional(failure) : std::nullopt;
    }

    const std::uint32_t channels;
    const InputCallback on_samples;
    // Held while a block is handed on; a block's read is never under it.
    std::mutex lock;
    bool reads_begun = false;
    bool closed = false;
    bool failed = false;
    std::string failure;
};

// Ends an RtAudio stream and frees it. Stopping waits for the read in flight
// (up to one block, 32 ms at 16 kHz) and closing for the audio thread and the
// sound server; the block that read brings is never delivered anyway.
void close_device(RtAudio& audio) {
    std::string ignored;
    CallingThreadError scope(ignored);
    try {
        if (audio.isStreamRunning()) audio.stopStream();
        if (audio.isStreamOpen()) audio.closeStream();
    } catch (const RtAudioError&) {
        // The stream is going away; nothing is left to report to.
    }
}

class RtAudioInputStream final : public AudioInputStream {
public:
    RtAudioInputStream(std::uint32_t channels, InputCallback on_samples, StreamErrorCallback on_error)
        : delivery_(std::make_shared<Delivery>(channels, std::move(on_samples))), on_error_(std::move(on_error)) {
        audio_->showWarnings(false);
    }

    // The delivery ends here; the device is let go on a thread of its own,
    // so that the one who drops the stream (a dictation's stop) does not wait
    // for the sound server.
    ~RtAudioInputStream() override {
        const std::optional<std::string> failure = delivery_->close();
        try {
            std::thread([audio = std::move(audio_), delivery = delivery_] { close_device(*audio); }).detach();
        } catch (const std::system_error&) {
            // No thread to spare: the device went with the closure, and
            // RtAudio closes the stream it is destroyed with.
        }
        if (failure) on_error_(*failure);
    }

    RtAudioInputStream(const RtAudioInputStream&) = delete;
    RtAudioInputStream& operator=(const RtAudioInputStream&) = delete;

    std::expected<void, std::string> open(const InputDevice& device, std::uint32_t sample_rate, SampleFormat format) {
        RtAudio::StreamParameters parameters;
        parameters.deviceId = device.id;
        parameters.nChannels = delivery_->channels;
        // RtAudio has no default block size for PulseAudio (0 frames reads
        // nothing and fails every read); 512 frames is about 11 ms at 48 kHz.
        unsigned int buffer_frames = 512;
        std::string error;
        CallingThreadError scope(error);
        try {
            audio_->openStream(nullptr, &parameters, rtaudio_format(format), sample_rate, &buffer_frames, &on_block,
                               delivery_.get(), nullptr, &on_library_error);
        } catch (const RtAudioError& failure) {
            return std::unexpected(failure.getMessage());
        }
        if (!audio_->isStreamOpen()) return std::unexpected(error.empty() ? "Cannot open the input stream" : error);
        return {};
    }

    std::expected<void, std::string> start() override {
        std::string error;
        CallingThreadError scope(error);
        try {
            audio_->startStream();
        } catch (const RtAudioError& failure) {
            return std::unexpected(failure.getMessage());
        }
        if (!audio_->isStreamRunning()) return std::unexpected(error.empty() ? "Cannot start the input stream" : error);
        return {};
    }

private:
    static RtAudioFormat rtaudio_format(SampleFormat format) {
        return format == SampleFormat::f32 ? RTAUDIO_FLOAT32 : RTAUDIO_SINT16;
    }

    // Outlives the stream when the device is closed in the background: its
    // audio thread reads the delivery until it has been joined.
    std::unique_ptr<RtAudio> audio_ = std::make_unique<RtAudio>(RtAudio::LINUX_PULSE);
    std::shared_ptr<Delivery> delivery_;
    StreamErrorCallback on_error_;
};

void on_library_error(RtAudioError::Type /*type*/, const std::string& text) {
    if (CALLING_THREAD_ERROR != nullptr) {
        *CALLING_THREAD_ERROR = text;
        return;
    }
    if (AUDIO_THREAD_DELIVERY != nullptr) AUDIO_THREAD_DELIVERY->fail(text);
}

int on_block(void* /*output*/, void* input, unsigned int frames, double /*stream_time*/,
             RtAudioStreamStatus /*status*/, void* user) {
    try {
        return static_cast<Delivery*>(user)->deliver(input, frames);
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

std::string gone(const InputDevice& device) { return "Input device " + device.name + " is gone"; }

}  // namespace

std::optional<InputDevice> default_input_device() {
    if (!pulse_has_default_devices()) return std::nullopt;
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
    if (!pulse_has_default_devices()) return std::unexpected(gone(device));
    try {
        RtAudio audio(RtAudio::LINUX_PULSE);
        audio.showWarnings(false);
        if (device.id >= audio.getDeviceCount()) return std::unexpected(gone(device));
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
    if (!pulse_has_default_devices()) return std::unexpected(gone(device));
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
