#include "core/runtime.h"
// Drives a real capture from the default input device, one command per line
// on standard input, one answer per line on standard output:
//   config        the default device's "rate channels format", or "error <text>"
//   start         "ok" or "error <text>"; the capture then counts as recording
//   level         get_audio_level as JSON
//   chunk         stream_chunk as JSON
//   samples       how many samples the running capture holds so far
//   stop <path>   writes the WAV recording to <path>: "ok <bytes>" or "error <text>"
//   quit
#include <fstream>
#include <iostream>
#include <string>

#include "core/state.h"
#include "engine/audio_capture.h"
#include "engine/input_level.h"
#include "platform/audio_input.h"

namespace {

const char* format_name(SampleFormat format) {
    switch (format) {
        case SampleFormat::i16: return "i16";
        case SampleFormat::u16: return "u16";
        case SampleFormat::f32: return "f32";
        case SampleFormat::unsupported: break;
    }
    return "unsupported";
}

std::string describe_default_config() {
    const std::optional<InputDevice> device = default_input_device();
    if (!device) return "error No input device available";
    const auto config = default_input_config(*device);
    if (!config) return "error " + config.error();
    return "config " + std::to_string(config->sample_rate) + " " + std::to_string(config->channels) + " " +
           format_name(config->format);
}

std::string stop_into(const std::string& path) {
    RECORDING.store(false);
    const auto wav = stop_capture();
    if (!wav) return "error " + wav.error();
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(wav->data()), static_cast<std::streamsize>(wav->size()));
    if (!out) return "error cannot write " + path;
    return "ok " + std::to_string(wav->size());
}

}  // namespace

int main() {
    std::string line;
    while (std::getline(std::cin, line)) {
        std::string answer;
        if (line == "config") {
            answer = describe_default_config();
        } else if (line == "start") {
            const auto started = start_capture();
            RECORDING.store(started.has_value());
            answer = started ? "ok" : "error " + started.error();
        } else if (line == "level") {
            answer = get_audio_level().dump();
        } else if (line == "samples") {
            auto buffer = AUDIO_BUFFER.copy();
            std::size_t count = 0;
            if (buffer) {
                std::lock_guard guard(buffer->lock);
                count = buffer->samples.size();
            }
            answer = std::to_string(count);
        } else if (line == "chunk") {
            answer = wait_for_task(stream_chunk()).dump();
        } else if (line.starts_with("stop ")) {
            answer = stop_into(line.substr(5));
        } else if (line == "quit") {
            break;
        } else {
            answer = "error unknown command " + line;
        }
        std::cout << answer << std::endl;
    }
    AUDIO_STREAM.take().reset();
    return 0;
}
