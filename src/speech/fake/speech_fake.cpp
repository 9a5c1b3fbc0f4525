#include "speech/fake/speech_fake.h"

#include <asio/post.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

#include "core/runtime.h"
#include "speech/cloud_client.h"
#include "speech/local_stt.h"

namespace {
struct Reply {
    std::expected<std::string, CloudError> text;
    std::vector<std::string> commands;
};

struct Script {
    std::map<SpeechCall, std::deque<Reply>> replies;
    std::deque<std::expected<std::string, LocalSttError>> recognised;
    std::map<SpeechCall, std::vector<std::shared_ptr<asio::steady_timer>>> held;  // a call is held while it has an entry
    std::vector<SpeechRequest> requests;
    bool model_loaded = false;
};

std::mutex MUTEX;
Script SCRIPT;

const CloudError NOT_SCRIPTED{CloudFailure::unreachable, "No reply scripted"};

std::size_t wav_samples(Wav wav) { return wav.size() > 44 ? (wav.size() - 44) / 2 : 0; }

// Waits while the call is held; a timer that never expires is cancelled on its own executor at let-go.
Task<void> while_held(SpeechCall call) {
    std::shared_ptr<asio::steady_timer> timer;
    {
        std::lock_guard guard(MUTEX);
        auto held = SCRIPT.held.find(call);
        if (held == SCRIPT.held.end()) co_return;
        timer = std::make_shared<asio::steady_timer>(co_await asio::this_coro::executor,
                                                     asio::steady_timer::time_point::max());
        held->second.push_back(timer);
    }
    std::error_code cancelled;
    co_await timer->async_wait(asio::redirect_error(asio::use_awaitable, cancelled));
}

Reply next_reply(SpeechCall call) {
    std::lock_guard guard(MUTEX);
    auto& queue = SCRIPT.replies[call];
    if (queue.empty()) return {std::unexpected(NOT_SCRIPTED), {}};
    Reply reply = std::move(queue.front());
    queue.pop_front();
    return reply;
}

void note(SpeechRequest request) {
    std::lock_guard guard(MUTEX);
    SCRIPT.requests.push_back(std::move(request));
}

Task<std::expected<std::string, CloudError>> text_call(SpeechRequest request) {
    const SpeechCall call = request.call;
    note(std::move(request));
    co_await while_held(call);
    co_return next_reply(call).text;
}
}  // namespace

void fake_speech_reset() {
    std::lock_guard guard(MUTEX);
    for (auto& [call, timers] : SCRIPT.held) {
        for (auto& timer : timers) asio::post(timer->get_executor(), [timer] { timer->cancel(); });
    }
    SCRIPT = Script{};
}

void fake_speech_reply(SpeechCall call, std::string text, std::vector<std::string> commands) {
    std::lock_guard guard(MUTEX);
    SCRIPT.replies[call].push_back({std::move(text), std::move(commands)});
}

void fake_speech_fail(SpeechCall call, CloudError error) {
    std::lock_guard guard(MUTEX);
    SCRIPT.replies[call].push_back({std::unexpected(std::move(error)), {}});
}

void fake_speech_model_loaded(bool loaded) {
    std::lock_guard guard(MUTEX);
    SCRIPT.model_loaded = loaded;
}

void fake_speech_recognise(std::expected<std::string, LocalSttError> answer) {
    std::lock_guard guard(MUTEX);
    SCRIPT.recognised.push_back(std::move(answer));
}

void fake_speech_hold(SpeechCall call) {
    std::lock_guard guard(MUTEX);
    SCRIPT.held[call];
}

void fake_speech_let_go(SpeechCall call) {
    std::lock_guard guard(MUTEX);
    auto held = SCRIPT.held.find(call);
    if (held == SCRIPT.held.end()) return;
    for (auto& timer : held->second) asio::post(timer->get_executor(), [timer] { timer->cancel(); });
    SCRIPT.held.erase(held);
}

std::vector<SpeechRequest> fake_speech_requests() {
    std::lock_guard guard(MUTEX);
    return SCRIPT.requests;
}

std::vector<SpeechRequest> fake_speech_requests(SpeechCall call) {
    std::vector<SpeechRequest> found;
    for (auto& request : fake_speech_requests())
        if (request.call == call) found.push_back(request);
    return found;
}

// The speech layer's calls, as the engine makes them.

Task<std::expected<TranscriptionResponse, CloudError>> transcribe_cloud(Wav wav) {
    note({.call = SpeechCall::transcribe, .samples = wav_samples(wav)});
    co_await while_held(SpeechCall::transcribe);
    Reply reply = next_reply(SpeechCall::transcribe);
    if (!reply.text) co_return std::unexpected(reply.text.error());
    co_return TranscriptionResponse{.text = std::move(*reply.text), .commands = std::move(reply.commands)};
}

Task<std::expected<std::string, CloudError>> transcribe_raw(Wav wav) {
    return text_call({.call = SpeechCall::transcribe_raw, .samples = wav_samples(wav)});
}

Task<std::expected<std::string, CloudError>> cleanup_text(const std::string& text) {
    return text_call({.call = SpeechCall::cleanup, .text = text});
}

Task<std::expected<std::string, CloudError>> translate_text(const std::string& text) {
    return text_call({.call = SpeechCall::translate, .text = text});
}

Task<std::expected<std::string, CloudError>> rewrite_text(const std::string& text, const std::string& style) {
    return text_call({.call = SpeechCall::rewrite, .text = text, .second = style});
}

Task<std::expected<std::string, CloudError>> translate_and_rewrite(const std::string& text,
                                                                  const std::string& rewrite_style) {
    return text_call({.call = SpeechCall::translate_and_rewrite, .text = text, .second = rewrite_style});
}

Task<std::expected<std::string, CloudError>> transform_text(const std::string& text, const std::string& instruction) {
    return text_call({.call = SpeechCall::transform, .text = text, .second = instruction});
}

bool is_model_loaded() {
    std::lock_guard guard(MUTEX);
    return SCRIPT.model_loaded;
}

std::expected<std::string, LocalSttError> transcribe_local(std::span<const float> samples, bool translate) {
    note({.call = SpeechCall::local, .samples = samples.size(), .translate = translate});
    std::lock_guard guard(MUTEX);
    if (SCRIPT.recognised.empty()) return std::unexpected(LocalSttError{LocalSttFailure::failed, "No recognition scripted"});
    auto answer = std::move(SCRIPT.recognised.front());
    SCRIPT.recognised.pop_front();
    return answer;
}

void reset_recognition_stop() {}
