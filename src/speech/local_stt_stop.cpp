#include "speech/local_stt_stop.h"

#include <atomic>
#include <charconv>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {
constexpr std::chrono::milliseconds DEFAULT_BASE_LIMIT{10'000};

// QUENDRAVA_RECOGNITION_LIMIT_BASE_MS replaces the 10 s base (a whole number
// of milliseconds; anything else is ignored): how long a runaway model takes
// to give up by itself depends on the machine, so tests that must see the
// limit reached set a short one.
std::chrono::milliseconds base_limit() {
    static const std::chrono::milliseconds BASE = [] {
        const char* text = std::getenv("QUENDRAVA_RECOGNITION_LIMIT_BASE_MS");
        long long ms = 0;
        if (!text) return DEFAULT_BASE_LIMIT;
        auto [end, error] = std::from_chars(text, text + std::strlen(text), ms);
        if (error != std::errc() || *end != '\0' || ms <= 0) return DEFAULT_BASE_LIMIT;
        return std::chrono::milliseconds(ms);
    }();
    return BASE;
}
constexpr int AUDIO_FACTOR = 3;
constexpr std::size_t SAMPLES_PER_SECOND = 16000;

struct Running {
    std::mutex mutex;
    std::condition_variable none_left;
    int count = 0;
    bool stopping = false;
};

Running& running() {
    // Never destroyed: a recognition may still end while static data goes.
    static Running* const RUNNING = new Running;
    return *RUNNING;
}

// Read at every step of every recognition; set once, under the mutex.
std::atomic<bool> STOPPING{false};
}  // namespace

std::chrono::milliseconds recognition_time_limit(std::size_t samples) {
    return base_limit() + std::chrono::milliseconds(samples * 1000 * AUDIO_FACTOR / SAMPLES_PER_SECOND);
}

RunningRecognition::RunningRecognition(std::chrono::milliseconds limit)
    : limit_(limit), deadline_(std::chrono::steady_clock::now() + limit) {}

RunningRecognition::~RunningRecognition() {
    Running& r = running();
    std::lock_guard lock(r.mutex);
    if (--r.count == 0) r.none_left.notify_all();
}

bool RunningRecognition::should_stop(void* recognition) {
    auto* self = static_cast<RunningRecognition*>(recognition);
    if (STOPPING.load(std::memory_order_relaxed)) {
        self->stopped_ = true;
        return true;
    }
    if (std::chrono::steady_clock::now() < self->deadline_) return false;
    self->ran_out_of_time_ = true;
    self->stopped_ = true;
    return true;
}

std::optional<RunningRecognition> begin_recognition(std::chrono::milliseconds limit) {
    Running& r = running();
    std::lock_guard lock(r.mutex);
    if (r.stopping) return std::nullopt;
    ++r.count;
    return std::optional<RunningRecognition>(std::in_place, limit);
}

void stop_recognitions() {
    Running& r = running();
    std::unique_lock lock(r.mutex);
    r.stopping = true;
    STOPPING = true;
    r.none_left.wait(lock, [&] { return r.count == 0; });
}

void reset_recognition_stop() {
    Running& r = running();
    std::lock_guard lock(r.mutex);
    r.stopping = false;
    STOPPING = false;
}
