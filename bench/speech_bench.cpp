// Speed of on-device recognition through our integration, next to
// whisper.cpp's own command-line tool on the same model files, audio and
// threads, so the integration's overhead shows as a ratio.
//
//   speech_bench <whisper-cli> <model>...   (models made by
//   tests/support/synthetic_model/make_model.py --dims tiny|base)
//
// Every figure is the median of 10 pairs, ours and whisper-cli's in turn, so
// a change in the machine's load falls on both alike; all run on the cores
// the bench may run on (pin it with taskset). Threads: as many as
// transcribe_local uses on these cores, for both.
// - Load: the span whisper-cli reports as its load time (whisper.cpp reading
//   the model file into memory), taken from whisper.cpp's own timings on both
//   sides: in a fresh process of ours, as whisper-cli loads in one, and again
//   in this process. Beside it, with no counterpart, all of load_model as the
//   program pays it at start-up (file checks, opening, context set-up), and
//   of that the structure check.
// - Recognition of 5, 10, 30 and 60 s: ours is transcribe_local (state made,
//   recognition, text, state freed); whisper-cli's its total time minus its
//   load time (state made, WAV read, recognition, text printed). whisper.cpp
//   encodes whole 30 s windows, so the cost steps at each window rather than
//   growing with the seconds. The synthetic models cost what a trained model
//   of their size costs in the encoder; their decoder emits a short fixed text.
#include <fcntl.h>
#include <fmt/core.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <whisper.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "speech/local_stt.h"
#include "speech/local_stt_threads.h"
#include "speech/model_file_check.h"

extern char** environ;

namespace {
namespace fs = std::filesystem;
constexpr int PAIRS = 10;
constexpr double AUDIO_SECONDS[] = {5, 10, 30, 60};
constexpr const char* LOAD_ONCE = "--load-once";
constexpr int SAMPLE_RATE_HZ = 16000;

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double ms_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

std::vector<float> speech_like(double seconds) {
    std::vector<float> samples(static_cast<std::size_t>(seconds * SAMPLE_RATE_HZ));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double t = static_cast<double>(i) / SAMPLE_RATE_HZ;
        samples[i] = static_cast<float>(0.2 * std::sin(2 * M_PI * 220 * t) * std::sin(2 * M_PI * 3 * t));
    }
    return samples;
}

void write_wav(const fs::path& path, const std::vector<float>& samples) {
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    const auto data_bytes = static_cast<std::uint32_t>(samples.size() * 2);
    out.write("RIFF", 4); u32(36 + data_bytes); out.write("WAVEfmt ", 8);
    u32(16); u16(1); u16(1); u32(SAMPLE_RATE_HZ); u32(SAMPLE_RATE_HZ * 2); u16(2); u16(16);
    out.write("data", 4); u32(data_bytes);
    for (float s : samples) u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(s * 32767))));
}

// Runs a program to its end; what it wrote to `captured` (stdout or stderr).
std::string run_and_capture(std::vector<std::string> args, int captured) {
    const fs::path log = fs::temp_directory_path() / fmt::format("speech_bench_{}.log", ::getpid());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, captured, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, captured == STDOUT_FILENO ? STDERR_FILENO : STDOUT_FILENO,
                                     "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    if (posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stdout, "cannot run %s\n", args[0].c_str());
        std::exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::string text(static_cast<std::size_t>(fs::file_size(log)), '\0');
    std::ifstream(log).read(text.data(), static_cast<std::streamsize>(text.size()));
    fs::remove(log);
    return text;
}

// The figure after "<what> time =" in whisper.cpp's timings; 0 when absent.
double timing_in(const std::string& printed, const std::string& what) {
    std::smatch m;
    if (!std::regex_search(printed, m, std::regex(what + R"( time =\s*([0-9.]+) ms)"))) return 0;
    return std::stod(m[1]);
}

struct CliTimes { double load_ms = 0, total_ms = 0; };

// whisper-cli with the parameters transcribe_local uses; its own timings.
CliTimes run_cli(const std::string& cli, const fs::path& model, const fs::path& wav) {
    const std::string text = run_and_capture({cli, "-m", model, "-f", wav, "-t", std::to_string(recognition_threads()),
                                              "-bs", "5", "-l", "en", "-nfa", "--prompt", std::string(BASE_PROMPT)},
                                             STDERR_FILENO);
    const CliTimes times{.load_ms = timing_in(text, "load"), .total_ms = timing_in(text, "total")};
    if (times.load_ms == 0 || times.total_ms == 0) {
        std::fprintf(stdout, "whisper-cli printed no timings\n");
        std::exit(1);
    }
    return times;
}

void ignore_whisper_log(ggml_log_level, const char*, void*) {}

// whisper.cpp's load time of the model in LOCAL_STT: the same span, taken by
// the same code, as the load time whisper-cli prints.
double whisper_load_ms() {
    std::string printed;
    whisper_log_set([](ggml_log_level, const char* text, void* sink) { static_cast<std::string*>(sink)->append(text); },
                    &printed);
    whisper_print_timings(LOCAL_STT.copy()->context());
    whisper_log_set(ignore_whisper_log, nullptr);
    return timing_in(printed, "load");
}

struct LoadTimes { double whisper_ms = 0, load_model_ms = 0; };

// One load_model, as the program does it at start-up.
LoadTimes time_load_model() {
    LOCAL_STT.set(nullptr);  // freeing the last model is not part of a load
    const auto start = std::chrono::steady_clock::now();
    if (auto loaded = load_model(); !loaded) {
        std::fprintf(stdout, "load_model failed: %s\n", loaded.error().c_str());
        std::exit(1);
    }
    const double load_model_ms = ms_since(start);
    return {.whisper_ms = whisper_load_ms(), .load_model_ms = load_model_ms};
}

// load_model in a fresh process of this program, as whisper-cli loads in one.
LoadTimes run_fresh_load() {
    std::istringstream printed(run_and_capture({"/proc/self/exe", LOAD_ONCE}, STDOUT_FILENO));
    LoadTimes times;
    printed >> times.whisper_ms >> times.load_model_ms;
    return times;
}

void print_row(const std::string& what, double ours_ms, double cli_ms) {
    fmt::print("  {:<24} {:>10.1f} {:>12.1f} {:>7.3f}\n", what, ours_ms, cli_ms, ours_ms / cli_ms);
}

void bench_load(const std::string& cli, const fs::path& model, const fs::path& work) {
    const fs::path short_wav = work / "audio_load.wav";
    write_wav(short_wav, speech_like(1.0));
    std::vector<double> fresh, again, fresh_load_model, checks, cli_loads;
    for (int i = 0; i < PAIRS; ++i) {
        const LoadTimes fresh_times = run_fresh_load();
        fresh.push_back(fresh_times.whisper_ms);
        fresh_load_model.push_back(fresh_times.load_model_ms);
        cli_loads.push_back(run_cli(cli, model, short_wav).load_ms);
        again.push_back(time_load_model().whisper_ms);
        const auto check_start = std::chrono::steady_clock::now();
        if (!check_model_file(model)) std::exit(1);
        checks.push_back(ms_since(check_start));
    }
    const double cli_load = median(cli_loads);
    print_row("load, fresh process", median(fresh), cli_load);
    print_row("load again", median(again), cli_load);
    fmt::print("  {:<24} {:>10.1f}\n", "all of load_model, fresh", median(fresh_load_model));
    fmt::print("  {:<24} {:>10.1f}\n", "  of it structure check", median(checks));
}

void bench_recognition(const std::string& cli, const fs::path& model, const fs::path& work, double seconds) {
    const auto samples = speech_like(seconds);
    const fs::path wav = work / fmt::format("audio_{}s.wav", seconds);
    write_wav(wav, samples);
    std::vector<double> ours, theirs;
    for (int i = 0; i < PAIRS; ++i) {
        const auto start = std::chrono::steady_clock::now();
        auto text = transcribe_local(samples, false);
        ours.push_back(ms_since(start));
        if (!text) {
            std::fprintf(stdout, "transcribe_local failed: %s\n", text.error().text.c_str());
            std::exit(1);
        }
        const CliTimes cli_times = run_cli(cli, model, wav);
        theirs.push_back(cli_times.total_ms - cli_times.load_ms);
    }
    const double ours_ms = median(ours), cli_ms = median(theirs);
    print_row(fmt::format("recognise {:.0f} s", seconds), ours_ms, cli_ms);
    fmt::print("  {:<24} {:>10.3f} {:>12.3f}\n", "  real-time factor", ours_ms / (seconds * 1000),
               cli_ms / (seconds * 1000));
}

void bench_model(const std::string& cli, const fs::path& model, const fs::path& work) {
    // Our side finds the file where the program looks for it.
    const fs::path models = models_dir();
    fs::remove_all(models);
    fs::create_directories(models);
    fs::create_symlink(fs::absolute(model), models / "ggml-small.bin");

    fmt::print("\n{} ({:.0f} MB)\n", model.filename().string(), static_cast<double>(fs::file_size(model)) / 1e6);
    fmt::print("  {:<24} {:>10} {:>12} {:>7}\n", "", "ours (ms)", "whisper-cli", "ratio");
    bench_load(cli, model, work);
    for (double seconds : AUDIO_SECONDS) bench_recognition(cli, model, work, seconds);
    VOCABULARY.set(std::nullopt);
}
}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string_view(argv[1]) == LOAD_ONCE) {
        // The parent's home and models folder are set up already.
        std::freopen("/dev/null", "w", stderr);
        const LoadTimes times = time_load_model();
        fmt::print("{} {}\n", times.whisper_ms, times.load_model_ms);
        return 0;
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <whisper-cli> <model>...\n", argv[0]);
        return 2;
    }
    // A private home keeps the user's own models folder out of it.
    char pattern[] = "/tmp/speech-bench-XXXXXX";
    const fs::path work = ::mkdtemp(pattern);
    ::setenv("HOME", work.c_str(), 1);
    ::unsetenv("XDG_DATA_HOME");
    std::freopen("/dev/null", "w", stderr);  // our own log lines would drown the table

    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ::sched_getaffinity(0, sizeof allowed, &allowed);
    fmt::print("{} allowed cores, {} threads, beam 5; medians of {} pairs; load: whisper.cpp's own load time on "
               "both sides; recognition: ours transcribe_local, whisper-cli total minus load\n",
               CPU_COUNT(&allowed), recognition_threads(), PAIRS);
    for (int i = 2; i < argc; ++i) bench_model(argv[1], argv[i], work);
    LOCAL_STT.set(nullptr);
    fs::remove_all(work);
    return 0;
}
