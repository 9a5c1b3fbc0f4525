// A scripted input device for unit tests.
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/fake/audio_input_fake.h"

namespace {

class FakeInputStream;

struct Script {
    std::optional<InputDevice> device = InputDevice{0, "Fake Microphone"};
    std::expected<InputConfig, std::string> config = InputConfig{16000, 1, SampleFormat::i16};
    std::optional<std::string> build_error;
    std::optional<std::string> start_error;
};

// Held while a block is delivered, so a stream being dropped waits for it.
std::mutex FAKE_LOCK;
Script SCRIPT;
std::vector<FakeInputStream*> LIVE;
std::size_t BUILT = 0;

// A microphone slow to open: while held, a start waits for the release.
std::mutex HOLD_LOCK;
std::condition_variable HOLD_CHANGED;
bool STARTS_HELD = false;
std::size_t STARTS_WAITING = 0;

void wait_while_held() {
    std::unique_lock guard(HOLD_LOCK);
    ++STARTS_WAITING;
    HOLD_CHANGED.notify_all();
    HOLD_CHANGED.wait(guard, [] { return !STARTS_HELD; });
    --STARTS_WAITING;
}

class FakeInputStream final : public AudioInputStream {
public:
    FakeInputStream(InputCallback on_samples, StreamErrorCallback on_error)
        : on_samples_(std::move(on_samples)), on_error_(std::move(on_error)) {}

    ~FakeInputStream() override {
        {
            std::lock_guard guard(FAKE_LOCK);
            std::erase(LIVE, this);
        }
        if (failure_) on_error_(*failure_);
    }

    FakeInputStream(const FakeInputStream&) = delete;
    FakeInputStream& operator=(const FakeInputStream&) = delete;

    std::expected<void, std::string> start() override {
        wait_while_held();
        std::lock_guard guard(FAKE_LOCK);
        if (SCRIPT.start_error) return std::unexpected(*SCRIPT.start_error);
        running_ = true;
        return {};
    }

    bool running() const { return running_; }
    bool failed() const { return failure_.has_value(); }
    // Only the first error is kept; it ends the delivery of blocks.
    void fail(const std::string& text) {
        if (!failure_) failure_ = text;
    }
    InputCallback& on_samples() { return on_samples_; }

private:
    InputCallback on_samples_;
    StreamErrorCallback on_error_;
    bool running_ = false;
    std::optional<std::string> failure_;
};

FakeInputStream* newest_running() {
    for (auto it = LIVE.rbegin(); it != LIVE.rend(); ++it) {
        if ((*it)->running()) return *it;
    }
    return nullptr;
}

template <typename Callback, typename Sample>
bool push(std::span<const Sample> block) {
    std::lock_guard guard(FAKE_LOCK);
    FakeInputStream* stream = newest_running();
    if (stream == nullptr || stream->failed()) return false;
    auto* callback = std::get_if<Callback>(&stream->on_samples());
    if (callback == nullptr) return false;
    (*callback)(block);
    return true;
}

}  // namespace

std::optional<InputDevice> default_input_device() {
    std::lock_guard guard(FAKE_LOCK);
    return SCRIPT.device;
}

std::expected<InputConfig, std::string> default_input_config(const InputDevice& /*device*/) {
    std::lock_guard guard(FAKE_LOCK);
    return SCRIPT.config;
}

std::expected<std::unique_ptr<AudioInputStream>, std::string> build_input_stream(const InputDevice& /*device*/,
                                                                               const InputConfig& /*config*/,
                                                                               InputCallback on_samples,
                                                                               StreamErrorCallback on_error) {
    std::lock_guard guard(FAKE_LOCK);
    if (SCRIPT.build_error) return std::unexpected(*SCRIPT.build_error);
    auto stream = std::make_unique<FakeInputStream>(std::move(on_samples), std::move(on_error));
    LIVE.push_back(stream.get());
    ++BUILT;
    return stream;
}

namespace fake_audio_input {

void reset() {
    release_starts();
    std::lock_guard guard(FAKE_LOCK);
    SCRIPT = Script{};
    BUILT = 0;
}

void hold_starts() {
    std::lock_guard guard(HOLD_LOCK);
    STARTS_HELD = true;
}

void release_starts() {
    std::lock_guard guard(HOLD_LOCK);
    STARTS_HELD = false;
    HOLD_CHANGED.notify_all();
}

bool wait_for_held_start(std::chrono::milliseconds limit) {
    std::unique_lock guard(HOLD_LOCK);
    return HOLD_CHANGED.wait_for(guard, limit, [] { return STARTS_WAITING > 0; });
}

void set_device(std::optional<InputDevice> device) {
    std::lock_guard guard(FAKE_LOCK);
    SCRIPT.device = std::move(device);
}

void set_config(std::expected<InputConfig, std::string> config) {
    std::lock_guard guard(FAKE_LOCK);
    SCRIPT.config = std::move(config);
}

void fail_build(std::string error) {
    std::lock_guard guard(FAKE_LOCK);
    SCRIPT.build_error = std::move(error);
}

void fail_start(std::string error) {
    std::lock_guard guard(FAKE_LOCK);
    SCRIPT.start_error = std::move(error);
}

std::size_t live_streams() {
    std::lock_guard guard(FAKE_LOCK);
    return LIVE.size();
}

std::size_t running_streams() {
    std::lock_guard guard(FAKE_LOCK);
    return static_cast<std::size_t>(std::ranges::count_if(LIVE, [](const FakeInputStream* s) { return s->running(); }));
}

std::size_t streams_built() {
    std::lock_guard guard(FAKE_LOCK);
    return BUILT;
}

bool push_i16(std::span<const std::int16_t> block) { return push<InputCallbackI16>(block); }
bool push_u16(std::span<const std::uint16_t> block) { return push<InputCallbackU16>(block); }
bool push_f32(std::span<const float> block) { return push<InputCallbackF32>(block); }

bool raise_error(const std::string& text) {
    std::lock_guard guard(FAKE_LOCK);
    FakeInputStream* stream = newest_running();
    if (stream == nullptr) return false;
    stream->fail(text);
    return true;
}

}  // namespace fake_audio_input
