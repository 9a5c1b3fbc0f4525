#include "core/runtime.h"
// Drives a real capture from the default input device, one command per line
// on standard input, one answer per line on standard output:
//   config        the default device's "rate channels format", or "error <text>"
//   start         a dictation started as the pages start one: "ok" or "error <text>"
//   level         get_audio_level as JSON
//   chunk         stream_chunk as JSON
//   samples       how many samples the running capture holds so far
//   stop          the pages' stop: the recording is sent to the cloud service,
//                 where the test reads it: "ok" or "error <text>"
//   restart       stop and, at once, start again, as a next dictation does: "ok"
//   open-raw      a stream straight on the default device that counts its blocks: "ok" or "error <text>"
//   blocks        how many blocks it delivered
//   drop-raw      drops it, "ok"; a block it delivers after that counts as late
//   late          how many blocks came late
//   quit
// QUENDRAVA_API_BASE_URL names the cloud stand-in on 127.0.0.1.
#include <atomic>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>

#include "core/fake/recording_desktop_app.h"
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

// The stop sends the recording to the cloud service: only ever to a
// stand-in on this machine.
bool cloud_service_is_local() {
    const char* url = std::getenv("QUENDRAVA_API_BASE_URL");
    return url != nullptr && std::string_view(url).starts_with("http://127.0.0.1:");
}

// The level meter and the partial transcription see a capture only while the
// dictation's owner records one, and the capture is the owner's to close, so
// the start and the stop go through the owner, as the pages' own do, on a
// desktop of no windows that only notes the events.
const AppHandle HANDLE{std::make_shared<RecordingDesktopApp>()};

std::string start() {
    const auto started = wait_for_task(start_recording(HANDLE));
    return started ? "ok" : "error " + started.error();
}

std::string stop() {
    const auto stopped = wait_for_task(stop_recording(HANDLE));
    return stopped ? "ok" : "error " + stopped.error();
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
    if (!cloud_service_is_local()) {
        std::cerr << "QUENDRAVA_API_BASE_URL must name a service on http://127.0.0.1\n";
        return 2;
    }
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
        } else if (line == "stop") {
            answer = stop();
        } else if (line == "restart") {
            answer = stop();
            if (answer == "ok") answer = start();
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
    // A capture still open is let go before the process ends.
    reset_dictation_for_tests();
    reset_process_state();
    return 0;
}
