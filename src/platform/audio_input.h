#pragma once
// The default input device: find it, read the configuration it runs at, and
// open a stream on it that delivers blocks of interleaved samples in that
// configuration's format.
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>

enum class SampleFormat { i16, u16, f32, unsupported };

struct InputDevice {
    unsigned int id = 0;
    std::string name;
};

struct InputConfig {
    std::uint32_t sample_rate = 0;
    std::uint32_t channels = 0;
    SampleFormat format = SampleFormat::unsupported;
};

// Called on the audio system's thread with each block the device delivered,
// frames interleaved.
using InputCallbackI16 = std::function<void(std::span<const std::int16_t>)>;
using InputCallbackU16 = std::function<void(std::span<const std::uint16_t>)>;
using InputCallbackF32 = std::function<void(std::span<const float>)>;
using InputCallback = std::variant<InputCallbackI16, InputCallbackU16, InputCallbackF32>;

// Called with the text of the first error of a stream, once, when the stream
// is dropped (never on the audio thread). The error ends the stream: no block
// is delivered after it, and what was delivered before stays valid.
using StreamErrorCallback = std::function<void(const std::string&)>;

// A stream on an input device. Dropping it stops the capture: once the
// destructor returns no callback runs any more. The destructor does not wait
// for the device; the sound server may see the stream for a moment longer.
class AudioInputStream {
public:
    virtual ~AudioInputStream() = default;
    virtual std::expected<void, std::string> start() = 0;
};

// The system's default input device; absent when there is none or it cannot
// be read (no sound server, no source).
std::optional<InputDevice> default_input_device();

// The rate, channel count and sample format the device currently runs at.
std::expected<InputConfig, std::string> default_input_config(const InputDevice& device);

// A stream, not yet started, with the library's default buffer size. The
// callback's alternative must match `config.format`.
std::expected<std::unique_ptr<AudioInputStream>, std::string> build_input_stream(
    const InputDevice& device, const InputConfig& config, InputCallback on_samples,
    StreamErrorCallback on_error);
