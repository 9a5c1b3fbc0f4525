// The dictation's own timing while everything slow is under way at once: 8
// partial transcriptions in flight against a loopback service that answers
// after 30 s, a model download trickling from a loopback repository, and a
// 5-minute 48 kHz capture. This program's main thread plays the GTK main
// thread: it delivers the Fn key's press and release to their handlers and
// answers get_audio_level every 67 ms, and every 16 ms it notes how late its
// frame came. Prints: release to the stop task's first line, the 800 ms hide's
// actual delay, get_audio_level's time, and the longest main-thread stall.
//
//   bench/dictation_under_load
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/fake/recording_desktop_app.h"
#include "core/runtime.h"
#include "engine/dictation.h"
#include "engine/input_level.h"
#include "engine/key_listener.h"
#include "integration/cloud/standin_process.h"
#include "integration/speech/repository_process.h"
#include "platform/fake/audio_input_fake.h"
#include "speech/model_download.h"

namespace {
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr std::uint32_t RATE = 48000;
constexpr int CAPTURE_SECONDS = 300;
constexpr int PARTIALS = 8;
constexpr auto FRAME = 16ms;
constexpr auto LEVEL_POLL = 67ms;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The program's log lines, each with the instant it was written.
class LogWatch {
public:
    LogWatch() {
        int fds[2];
        if (::pipe(fds) != 0) std::abort();
        ::dup2(fds[1], STDERR_FILENO);
        ::close(fds[1]);
        std::thread([this, fd = fds[0]] { read_lines(fd); }).detach();
    }

    std::optional<Clock::time_point> first(const std::string& prefix, Clock::time_point after) {
        std::lock_guard guard(lock_);
        for (auto& [when, line] : lines_)
            if (when >= after && line.starts_with(prefix)) return when;
        return std::nullopt;
    }

private:
    void read_lines(int fd) {
        std::string pending;
        char chunk[4096];
        for (;;) {
            ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n <= 0) return;
            auto now = Clock::now();
            pending.append(chunk, static_cast<std::size_t>(n));
            for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
                std::lock_guard guard(lock_);
                lines_.emplace_back(now, pending.substr(0, end));
            }
        }
    }

    std::mutex lock_;
    std::vector<std::pair<Clock::time_point, std::string>> lines_;
};

std::vector<float> tone(std::size_t n, std::size_t offset) {
    std::vector<float> block(n);
    for (std::size_t i = 0; i < n; ++i) block[i] = 0.3f * std::sin(static_cast<float>(i + offset) * 0.05f);
    return block;
}

struct Figures {
    std::vector<double> level_ms;
    double longest_stall_ms = 0;
};

// One frame loop of the stand-in main thread until `done` holds.
template <typename Done, typename Each>
void run_frames(Figures& figures, Done done, Each each_frame) {
    auto next = Clock::now() + FRAME;
    auto next_level = Clock::now();
    while (!done()) {
        std::this_thread::sleep_until(next);
        auto now = Clock::now();
        figures.longest_stall_ms = std::max(figures.longest_stall_ms, ms(now - next));
        if (now >= next_level) {
            auto asked = Clock::now();
            (void)get_audio_level();
            figures.level_ms.push_back(ms(Clock::now() - asked));
            next_level += LEVEL_POLL;
        }
        each_frame(now);
        next += FRAME;
        auto after = Clock::now();
        figures.longest_stall_ms = std::max(figures.longest_stall_ms, ms(after - now));
        if (after > next) next = after;
    }
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1))];
}
}  // namespace

int main() {
    char home_template[] = "/tmp/quendrava-bench-XXXXXX";
    const std::filesystem::path home = ::mkdtemp(home_template);
    ::setenv("HOME", home.c_str(), 1);
    ::unsetenv("XDG_DATA_HOME");

    auto standin = CloudStandinProcess::start({});
    if (!standin) {
        std::printf("cannot start the cloud stand-in: %s\n", standin.error().c_str());
        return 1;
    }
    ::setenv("QUENDRAVA_API_BASE_URL", (*standin)->base_url().c_str(), 1);
    (*standin)->script(Json{{"path", "/transcribe/raw"}, {"times", nullptr}, {"delay_ms", 30000}, {"json", {{"text", "late"}}}});
    (*standin)->script(Json{{"path", "/transcribe"}, {"times", nullptr}, {"json", {{"text", "five minutes of words"}}}});

    const auto repository_folder = home / "repository";
    std::filesystem::create_directories(repository_folder);
    for (const char* name : {"ggml-base.en.bin", "ggml-small.bin"}) {
        std::ofstream(repository_folder / name) << std::string(8 * 1024 * 1024, 'x');
    }
    auto repository = RepositoryProcess::start(repository_folder);
    ::setenv("QUENDRAVA_MODEL_REPOSITORY_URL", repository->url("trickle").c_str(), 1);

    auto desktop = std::make_shared<RecordingDesktopApp>();
    desktop->add_window("indicator");
    desktop->set_monitors(std::vector<Monitor>{Monitor{.width = 1920, .height = 1080}});
    const AppHandle app{desktop};
    fake_audio_input::set_config(InputConfig{RATE, 1, SampleFormat::f32});

    LogWatch log;
    spawn_task([](AppHandle handle) -> Task<void> { (void)co_await download_whisper_model(handle); }(app));

    // The press, then five minutes of audio at once, then the live feed.
    on_fn_pressed(app);
    while (dictation_state() != DictationState::recording) std::this_thread::sleep_for(1ms);
    for (int second = 0; second < CAPTURE_SECONDS; ++second)
        (void)fake_audio_input::push_f32(tone(RATE, static_cast<std::size_t>(second) * RATE));
    std::atomic<bool> feeding{true};
    std::thread feeder([&] {
        for (std::size_t n = 0; feeding.load(); ++n) {
            (void)fake_audio_input::push_f32(tone(RATE / 100, n * RATE / 100));
            std::this_thread::sleep_for(10ms);
        }
    });

    for (int i = 0; i < PARTIALS; ++i)
        spawn_task([]() -> Task<void> { (void)co_await stream_chunk(); }());
    (*standin)->requests("/transcribe/raw", PARTIALS);
    const auto all_in_flight = Clock::now();

    Figures figures;
    std::optional<Clock::time_point> released;
    run_frames(
        figures,
        [&] {
            if (!released) return false;
            auto done = log.first("[PTT] Done in", *released);
            return (done && log.first("[Indicator] Hidden", *done)) || Clock::now() - *released > 20s;
        },
        [&](Clock::time_point now) {
            if (!released && now - all_in_flight > 2s) {
                released = Clock::now();
                on_fn_released(app);
            }
        });
    feeding = false;
    feeder.join();

    auto stop_line = log.first("[PTT] Mode:", *released);
    auto done_line = log.first("[PTT] Done in", *released);
    auto hidden = done_line ? log.first("[Indicator] Hidden", *done_line) : std::nullopt;
    auto partial_answered = log.first("Streaming chunk error", all_in_flight);
    auto download_line = log.first("[LocalSTT] Model downloaded", all_in_flight);

    std::printf("stream_chunk calls in flight at the release: %d (answered meanwhile: %s)\n", PARTIALS,
                partial_answered ? "yes" : "no");
    std::printf("model download still trickling at the end: %s\n", download_line ? "no" : "yes");
    std::printf("release to the stop task's first line: %s\n",
                stop_line ? (std::to_string(ms(*stop_line - *released)) + " ms").c_str() : "never (20 s)");
    std::printf("the 800 ms hide came after: %s\n",
                hidden ? (std::to_string(ms(*hidden - *done_line)) + " ms").c_str() : "never");
    std::printf("get_audio_level on the main thread: median %.3f ms, p99 %.3f ms, max %.3f ms (%zu calls)\n",
                percentile(figures.level_ms, 0.5), percentile(figures.level_ms, 0.99),
                percentile(figures.level_ms, 1.0), figures.level_ms.size());
    std::printf("longest main-thread stall: %.2f ms\n", figures.longest_stall_ms);
    std::fflush(stdout);
    std::filesystem::remove_all(home);
    // Transfers are still stuck at the stand-in: end without waiting for them.
    std::_Exit(0);
}
