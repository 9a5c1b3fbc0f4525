// Speed of on-device recognition through our integration, next to
// whisper.cpp's own command-line tool on the same model files, audio and
// threads, so the integration's overhead shows as a ratio.
//
//   speech_bench <whisper-cli> <model>...   (models made by
//   tests/support/synthetic_model/make_model.py --dims tiny|base)
//
// Prints load time (the structure check included; 10 runs alternating with
// whisper-cli's, in a fresh process as whisper-cli loads and again in this
// one, all on the cores the bench may run on: pin it with taskset), recognition time for 3 s and 10 s of audio and the real-time
// factor (recognition time / audio time), each the median of its runs.
// Threads: as many as transcribe_local uses on these cores, for both. The
// synthetic models cost what a trained model of their size costs in the
// encoder; their decoder emits a short fixed text.
#include <fcntl.h>
#include <fmt/core.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "speech/local_stt.h"
#include "speech/local_stt_threads.h"
#include "speech/model_file_check.h"

extern char** environ;

namespace {
namespace fs = std::filesystem;
constexpr int RUNS = 3;
constexpr int LOAD_RUNS = 10;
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

struct CliTimes { double load_ms = 0, total_ms = 0; };

// whisper-cli with the parameters transcribe_local uses; its own timings.
CliTimes run_cli(const std::string& cli, const fs::path& model, const fs::path& wav) {
    const std::string text = run_and_capture({cli, "-m", model, "-f", wav, "-t", std::to_string(recognition_threads()),
                                              "-bs", "5", "-l", "en", "-nfa", "--prompt", std::string(BASE_PROMPT)},
                                             STDERR_FILENO);
    CliTimes times;
    std::smatch m;
    if (std::regex_search(text, m, std::regex(R"(load time =\s*([0-9.]+) ms)"))) times.load_ms = std::stod(m[1]);
    if (std::regex_search(text, m, std::regex(R"(total time =\s*([0-9.]+) ms)"))) times.total_ms = std::stod(m[1]);
    if (times.total_ms == 0) {
        std::fprintf(stdout, "whisper-cli printed no timings\n");
        std::exit(1);
    }
    return times;
}

// One load_model, check included, as the program does it at start-up.
double time_load_model() {
    const auto start = std::chrono::steady_clock::now();
    if (auto loaded = load_model(); !loaded) {
        std::fprintf(stdout, "load_model failed: %s\n", loaded.error().c_str());
        std::exit(1);
    }
    return ms_since(start);
}

// load_model in a fresh process of this program, as whisper-cli loads in one.
double run_fresh_load() {
    return std::stod(run_and_capture({"/proc/self/exe", LOAD_ONCE}, STDOUT_FILENO));
}

void bench_model(const std::string& cli, const fs::path& model, const fs::path& work) {
    // Our side finds the file where the program looks for it.
    const fs::path models = models_dir();
    fs::remove_all(models);
    fs::create_directories(models);
    fs::create_symlink(fs::absolute(model), models / "ggml-small.bin");

    // Load: ours and whisper-cli's in turn, so a change in the machine's load
    // falls on both alike.
    const fs::path short_wav = work / "audio_load.wav";
    write_wav(short_wav, speech_like(1.0));
    std::vector<double> loads, fresh_loads, checks, cli_loads;
    for (int i = 0; i < LOAD_RUNS; ++i) {
        fresh_loads.push_back(run_fresh_load());
        cli_loads.push_back(run_cli(cli, model, short_wav).load_ms);
        LOCAL_STT.set(nullptr);  // freeing the last model is not part of a load
        loads.push_back(time_load_model());
        const auto check_start = std::chrono::steady_clock::now();
        if (!check_model_file(model)) std::exit(1);
        checks.push_back(ms_since(check_start));
    }
    VOCABULARY.set(std::nullopt);

    fmt::print("\n{} ({:.0f} MB)\n", model.filename().string(), static_cast<double>(fs::file_size(model)) / 1e6);
    fmt::print("  {:<22} {:>12} {:>14} {:>8}\n", "", "ours (ms)", "whisper-cli", "ratio");
    const double cli_load = median(cli_loads);
    for (const auto& [what, times] : {std::pair{"load, fresh process", &fresh_loads}, {"load again", &loads}}) {
        fmt::print("  {:<22} {:>12.1f} {:>14.1f} {:>8.3f}\n", what, median(*times), cli_load,
                   median(*times) / cli_load);
    }
    fmt::print("  {:<22} {:>12.1f}\n", "  of it structure check", median(checks));
    struct Row { double audio_s, ours_ms, cli_ms; };
    std::vector<Row> rows;
    for (double seconds : {3.0, 10.0}) {
        const auto samples = speech_like(seconds);
        const fs::path wav = work / fmt::format("audio_{}s.wav", seconds);
        write_wav(wav, samples);
        std::vector<double> ours, cli_rec;
        for (int i = 0; i < RUNS; ++i) {
            const auto start = std::chrono::steady_clock::now();
            auto text = transcribe_local(samples, false);
            ours.push_back(ms_since(start));
            if (!text) {
                std::fprintf(stderr, "transcribe_local failed: %s\n", text.error().text.c_str());
                std::exit(1);
            }
            const CliTimes cli_times = run_cli(cli, model, wav);
            cli_rec.push_back(cli_times.total_ms - cli_times.load_ms);
        }
        rows.push_back({seconds, median(ours), median(cli_rec)});
    }
    for (const Row& r : rows) {
        fmt::print("  {:<22} {:>12.1f} {:>14.1f} {:>8.2f}\n", fmt::format("recognise {:.0f} s", r.audio_s), r.ours_ms,
                   r.cli_ms, r.ours_ms / r.cli_ms);
        fmt::print("  {:<22} {:>12.3f} {:>14.3f}\n", fmt::format("real-time factor {:.0f} s", r.audio_s),
                   r.ours_ms / (r.audio_s * 1000), r.cli_ms / (r.audio_s * 1000));
    }
}
}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string_view(argv[1]) == LOAD_ONCE) {
        // The parent's home and models folder are set up already.
        std::freopen("/dev/null", "w", stderr);
        fmt::print("{}\n", time_load_model());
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
    fmt::print("{} allowed cores, {} threads, beam 5; recognition: median of {} runs; whisper-cli: its own load and "
               "total-minus-load times\n",
               CPU_COUNT(&allowed), recognition_threads(), RUNS);
    for (int i = 2; i < argc; ++i) bench_model(argv[1], argv[i], work);
    LOCAL_STT.set(nullptr);
    fs::remove_all(work);
    return 0;
}
