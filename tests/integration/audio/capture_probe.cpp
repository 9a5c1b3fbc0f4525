#include "core/runtime.h"
// Drives a real capture from the default input device, one command per line
// on standard input, one answer per line on standard output:
//   config        the default device's "rate channels format", or "error <text>"
//   start         a dictation started as the pages start one: "ok" or "error <text>"
//   level         get_audio_level as JSON
//   chunk         stream_chunk as JSON
//   samples       how many samples the running capture holds so far
//   stop <path>   writes the WAV recording to <path>: "ok <bytes>" or "error <text>"
//   restart <path>  stop <path> and, at once, start again, as a next dictation does: "ok <bytes>"
//   open-raw      a stream straight on the default device that counts its blocks: "ok" or "error <text>"
//   blocks        how many blocks it delivered
//   drop-raw      drops it, "ok"; a block it delivers after that counts as late
//   late          how many blocks came late
//   quit
#include <atomic>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include "core/fake/recording_desktop_app.h"
#include "engine/audio_capture.h"
#include "engine/dictation.h"
#include "engine/capture_state.h"
#include "engine/input_level.h"
#include "platform/audio_input.h"
#include "../../support/process_state_reset.h"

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

// The level meter and the partial transcription see a capture only while the
// dictation's owner records one, so "start" goes through the owner, on a
// desktop of no windows that only notes the events.
const AppHandle HANDLE{std::make_shared<RecordingDesktopApp>()};

std::string start() {
    const auto started = wait_for_task(start_recording(HANDLE));
    return started ? "ok" : "error " + started.error();
}

// The recording is taken here, for the test to read, instead of being sent
// by the dictation's stop; the owner is then put back to idle.
std::string stop_into(const std::string& path) {
    const auto wav = stop_capture();
    reset_dictation_for_tests();
    if (!wav) return "error " + wav.error().text;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(wav->data()), static_cast<std::streamsize>(wav->size()));
    if (!out) return "error cannot write " + path;
    return "ok " + std::to_string(wav->size());
}

// The platform's stream alone, with no capture state around it.
struct RawStream {
    std::atomic<int> blocks{0};
    std::atomic<int> late{0};
    std::atomic<bool> dropped{false};
    std::unique_ptr<AudioInputStream> stream;
};

std::string open_raw(RawStream& raw) {
    const std::optional<InputDevice> device = default_input_device();
    if (!device) return "error No input device available";
    const auto config = default_input_config(*device);
    if (!config) return "error " + config.error();
    auto count = [&raw](auto) {
        raw.blocks.fetch_add(1);
        if (raw.dropped.load()) raw.late.fetch_add(1);
    };
    InputCallback callback = config->format == SampleFormat::f32
                                 ? InputCallback(InputCallbackF32(count))
                                 : InputCallback(InputCallbackI16(count));
    auto stream = build_input_stream(*device, *config, std::move(callback), [](const std::string&) {});
    if (!stream) return "error " + stream.error();
    if (auto started = (*stream)->start(); !started) return "error " + started.error();
    raw.stream = std::move(*stream);
    return "ok";
}

}  // namespace

int main() {
    RawStream raw;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::string answer;
        if (line == "config") {
            answer = describe_default_config();
        } else if (line == "start") {
            answer = start();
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
        } else if (line.starts_with("restart ")) {
            answer = stop_into(line.substr(8));
            if (std::string started = start(); started != "ok") answer = started;
        } else if (line == "open-raw") {
            answer = open_raw(raw);
        } else if (line == "blocks") {
            answer = std::to_string(raw.blocks.load());
        } else if (line == "drop-raw") {
            raw.stream.reset();
            raw.dropped.store(true);
            answer = "ok";
        } else if (line == "late") {
            answer = std::to_string(raw.late.load());
        } else if (line == "quit") {
            break;
        } else {
            answer = "error unknown command " + line;
        }
        std::cout << answer << std::endl;
    }
    reset_process_state();
    return 0;
}
