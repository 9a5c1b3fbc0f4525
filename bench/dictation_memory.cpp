// What a dictation leaves behind in the process's resident memory. Each
// on-device dictation runs the way the program runs one: a capture at 48 kHz
// stereo delivered in 512-frame blocks by an audio thread of its own through
// the capture's own callback (input_callback_f32), then its close (the take
// and the resampling) and the recognition, each on the blocking pool. Prints VmRSS
// (from /proc/self/status) around a 5-minute capture taken and resampled with
// no model loaded, as a cloud dictation has it; with the model loaded, after
// each dictation and after the last, with the median recognition time; the
// same 5-minute capture once more; and what making and freeing one
// recognition state and returning the freed heap cost.
//
//   dictation_memory <model> [dictations]   (model: make_model.py --dims base)
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>
#include <whisper.h>

#include <fmt/core.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/heap_return.h"
#include "core/runtime.h"
#include "engine/audio_capture.h"
#include "engine/recording_session.h"
#include "platform/fake/audio_input_fake.h"
#include "speech/local_stt.h"

namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t RATE = 48000;
constexpr std::uint32_t CHANNELS = 2;
constexpr std::size_t BLOCK_FRAMES = 512;
constexpr double DICTATION_SECONDS = 4.0;
constexpr double LONG_CAPTURE_SECONDS = 300.0;
constexpr int DEFAULT_DICTATIONS = 20;
constexpr int STATE_RUNS = 5;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A field of /proc/self/status in MB (VmRSS, VmHWM).
double status_mb(const std::string& field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with(field + ":")) return std::stod(line.substr(field.size() + 1)) / 1024.0;
    }
    std::fprintf(stdout, "no %s in /proc/self/status\n", field.c_str());
    std::exit(1);
}

double rss_mb() { return status_mb("VmRSS"); }

// The process's CPU time (all threads, user and system) and minor page faults
// so far: a recognition's cost that the machine's other load barely moves.
struct Usage {
    double cpu_ms;
    long minor_faults;
};

Usage usage() {
    rusage now{};
    ::getrusage(RUSAGE_SELF, &now);
    const auto ms = [](timeval t) { return static_cast<double>(t.tv_sec) * 1000 + static_cast<double>(t.tv_usec) / 1000; };
    return {ms(now.ru_utime) + ms(now.ru_stime), now.ru_minflt};
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Bytes malloc holds that nothing uses, over all arenas, in MB.
double malloc_free_mb() { return static_cast<double>(mallinfo2().fordblks) / (1024.0 * 1024.0); }

// One block of interleaved stereo: a tone whose loudness moves like speech.
std::vector<float> stereo_block(std::size_t first_frame) {
    std::vector<float> block(BLOCK_FRAMES * CHANNELS);
    for (std::size_t i = 0; i < BLOCK_FRAMES; ++i) {
        const double t = static_cast<double>(first_frame + i) / RATE;
        const auto s = static_cast<float>(0.3 * std::sin(2 * M_PI * 220 * t) * (0.6 + 0.4 * std::sin(2 * M_PI * 3 * t)));
        block[i * CHANNELS] = s;
        block[i * CHANNELS + 1] = -s;
    }
    return block;
}

// A capture opened on the blocking pool, as the engine opens it, on a fake
// 48 kHz stereo device whose blocks an audio thread of its own delivers
// through the capture's callback.
Capture capture(double seconds) {
    auto opened = wait_for_task(on_blocking_pool(Capture::open));
    if (!opened) {
        std::fprintf(stdout, "Capture::open failed: %s\n", opened.error().text.c_str());
        std::exit(1);
    }
    const auto frames = static_cast<std::size_t>(seconds * RATE);
    std::thread audio_thread([frames] {
        for (std::size_t frame = 0; frame < frames; frame += BLOCK_FRAMES) {
            const std::vector<float> block = stereo_block(frame);
            if (!fake_audio_input::push_f32(block)) std::exit(1);
        }
    });
    audio_thread.join();
    return std::move(*opened);
}

// The stop of an on-device dictation, step by step as the engine awaits them:
// the capture closed into 16 kHz samples, then the recognition.
Task<std::size_t> stop_and_recognise(Capture opened, bool recognise) {
    auto closed = co_await close_capture(std::move(opened));
    if (!closed) {
        std::fprintf(stdout, "close_16k failed: %s\n", closed.error().text.c_str());
        std::exit(1);
    }
    const std::vector<float> samples = std::move(*closed);
    if (!recognise) co_return samples.size();
    auto text = co_await on_blocking_pool([&] { return transcribe_local(samples, false); });
    if (!text) {
        std::fprintf(stdout, "transcribe_local failed: %s\n", text.error().text.c_str());
        std::exit(1);
    }
    co_return text->size();
}

void load(const fs::path& model) {
    const fs::path models = models_dir();
    fs::create_directories(models);
    fs::create_symlink(fs::absolute(model), models / "ggml-small.bin");
    if (auto loaded = load_model(); !loaded) {
        std::fprintf(stdout, "load_model failed: %s\n", loaded.error().c_str());
        std::exit(1);
    }
}

void dictations(int count) {
    const double before = rss_mb();
    fmt::print("on-device dictations of {:.0f} s at 48 kHz stereo\n", DICTATION_SECONDS);
    fmt::print("  {:<16} {:>9} {:>17} {:>16}\n", "", "VmRSS MB", "stop to text ms", "malloc free MB");
    fmt::print("  {:<16} {:>9.1f} {:>17} {:>16.1f}\n", "model loaded", before, "", malloc_free_mb());
    double highest = before;
    double after = before;
    std::vector<double> recognitions, cpu, faults;
    for (int i = 1; i <= count; ++i) {
        Capture recorded = capture(DICTATION_SECONDS);
        const auto started = Clock::now();
        const Usage used = usage();
        wait_for_task(stop_and_recognise(std::move(recorded), true));
        const double took = ms_since(started);
        const Usage now = usage();
        recognitions.push_back(took);
        cpu.push_back(now.cpu_ms - used.cpu_ms);
        faults.push_back(static_cast<double>(now.minor_faults - used.minor_faults));
        after = rss_mb();
        highest = std::max(highest, after);
        fmt::print("  {:<16} {:>9.1f} {:>17.0f} {:>16.1f}\n", fmt::format("after {}", i), after, took, malloc_free_mb());
    }
    fmt::print("  before {:.1f} MB, after the last {:.1f} MB ({:+.1f} MB), highest after one {:.1f} MB, peak (VmHWM) "
               "{:.1f} MB\n",
               before, after, after - before, highest, status_mb("VmHWM"));
    fmt::print("  stop to text: median {:.0f} ms, fastest {:.0f} ms; CPU time median {:.0f} ms; minor page faults "
               "median {:.0f}\n",
               median(recognitions), *std::min_element(recognitions.begin(), recognitions.end()), median(cpu),
               median(faults));
}

void long_capture(const char* when) {
    const double before = rss_mb();
    Capture recorded = capture(LONG_CAPTURE_SECONDS);
    const double captured = rss_mb();
    const std::size_t resampled = wait_for_task(stop_and_recognise(std::move(recorded), false));
    const double after = rss_mb();
    fmt::print("{:.0f}-second capture at 48 kHz stereo, {}, taken and resampled ({} samples at 16 kHz)\n",
               LONG_CAPTURE_SECONDS, when, resampled);
    fmt::print("  before {:.1f} MB, captured {:.1f} MB, after {:.1f} MB ({:+.1f} MB), malloc free {:.1f} MB\n", before,
               captured, after, after - before, malloc_free_mb());
}

// Making and freeing a state, once per recognition, and giving the heap back
// after it.
void state_cost() {
    whisper_context* context = LOCAL_STT.copy()->context();
    std::vector<double> made, freed, returned;
    for (int i = 0; i < STATE_RUNS; ++i) {
        auto start = Clock::now();
        whisper_state* state = whisper_init_state(context);
        made.push_back(ms_since(start));
        start = Clock::now();
        whisper_free_state(state);
        freed.push_back(ms_since(start));
        start = Clock::now();
        return_freed_heap();
        returned.push_back(ms_since(start));
    }
    fmt::print("one recognition state: made in {:.1f} ms, freed in {:.1f} ms; return_freed_heap after it {:.2f} ms "
               "(medians of {})\n",
               median(made), median(freed), median(returned), STATE_RUNS);
}
}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s <model> [dictations]\n", argv[0]);
        return 2;
    }
    const int count = argc == 3 ? std::atoi(argv[2]) : DEFAULT_DICTATIONS;
    if (count < 1) {
        std::fprintf(stderr, "dictations: a whole number of at least 1\n");
        return 2;
    }
    // A private home keeps the user's own models folder out of it.
    char pattern[] = "/tmp/dictation-memory-XXXXXX";
    const fs::path work = ::mkdtemp(pattern);
    ::setenv("HOME", work.c_str(), 1);
    ::unsetenv("XDG_DATA_HOME");
    std::freopen("/dev/null", "w", stderr);  // our own log lines would drown the table

    fake_audio_input::set_config(InputConfig{.sample_rate = RATE, .channels = CHANNELS, .format = SampleFormat::f32});
    fmt::print("start: VmRSS {:.1f} MB\n", rss_mb());
    long_capture("no model loaded");
    load(argv[1]);
    dictations(count);
    long_capture("after the dictations");
    state_cost();
    LOCAL_STT.set(nullptr);
    fs::remove_all(work);
    return 0;
}
