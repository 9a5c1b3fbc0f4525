#include "engine/capture_state.h"
#include "engine/recording_session.h"

#include <algorithm>
#include <chrono>
#include <exception>

#include "core/events.h"
#include "core/log.h"
#include "core/runtime.h"
#include "core/text_prefix.h"
#include "engine/app_context.h"
#include "engine/audio_capture.h"
#include "engine/capture_control.h"
#include "engine/dictation.h"
#include "engine/sound_cues.h"
#include "engine/wav.h"
#include "platform/system_events.h"
#include "shell/indicator.h"
#include "shell/settings_store.h"
#include "speech/cloud_client.h"
#include "speech/local_stt.h"

namespace {
using Clock = std::chrono::steady_clock;
constexpr std::size_t PREVIEW_BYTES = 60;
constexpr long long PERF_ALERT_MS = 3000;
constexpr const char* LOCAL_PROVIDER = "local";

long long ms_since(Clock::time_point mark) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - mark).count();
}

std::string_view preview(const std::string& text) { return text_prefix(text, PREVIEW_BYTES); }

// Every error ending: the pill goes at once.
std::unexpected<DictationError> fail_processing(const AppHandle& app, DictationError error) {
    hide_indicator(app);
    return std::unexpected(std::move(error));
}

// With the on-device engine chosen no audio leaves the machine: without a
// model the dictation ends here and says what it needs.
std::unexpected<DictationError> fail_without_model(const AppHandle& app) {
    AUDIO_STREAM.take().reset();
    AUDIO_BUFFER.take().reset();
    return fail_processing(app, missing_model_error());
}

StoppedDictation success_ending(const AppHandle& app, Clock::time_point start, std::string final_text,
                                std::vector<std::string> keys_after_paste = {}) {
    long long total = ms_since(start);
    emit_transcription_result(app, final_text);
    log_line("[PTT] Done in {}ms — ready", total);
    if (total > PERF_ALERT_MS) log_line("[PERF ALERT] Pipeline took {}ms! This should be <1000ms.", total);
    return {.text = std::move(final_text), .keys_after_paste = std::move(keys_after_paste)};
}

// The cloud reply is final: the dictation mode is not applied to it.
Task<std::expected<StoppedDictation, DictationError>> transcribe_by_cloud(const AppHandle& app, Clock::time_point start,
                                                                          const WavBytes& wav) {
    auto reply = co_await transcribe_cloud(wav);
    if (!reply) co_return fail_processing(app, dictation_error(reply.error()));
    co_return success_ending(app, start, std::move(reply->text), std::move(reply->commands));
}

Task<std::expected<StoppedDictation, DictationError>> cloud_path(const AppHandle& app, Clock::time_point start) {
    auto wav = co_await close_capture();
    if (!wav) co_return fail_processing(app, dictation_error(wav.error()));
    co_return co_await transcribe_by_cloud(app, start, *wav);
}

Task<std::expected<StoppedDictation, DictationError>> on_device_path(const AppHandle& app, Clock::time_point start,
                                                                     const DictationModeInfo& mode) {
    auto capture_mark = Clock::now();
    auto taken = co_await on_blocking_pool(take_recorded_samples);
    if (!taken) co_return fail_processing(app, dictation_error(taken.error()));
    std::vector<float> samples = std::move(taken->samples);
    const std::uint32_t rate = taken->rate;
    log_line("[Audio] {} samples at {}Hz ({:.1f}s)", samples.size(), rate,
             static_cast<double>(samples.size()) / rate);
    if (rate != WAV_SAMPLE_RATE) {
        samples = co_await on_blocking_pool([&] { return resample_to_16k(samples, rate); });
    }
    log_line("[Audio] Raw capture: {}ms, {} samples at 16kHz", ms_since(capture_mark), samples.size());
    log_line("[PTT] Audio capture: {}ms, {} samples", ms_since(start), samples.size());

    std::expected<std::string, LocalSttError> recognised;
    std::optional<std::string> aborted;
    try {
        recognised = co_await on_blocking_pool([&] { return transcribe_local(samples, mode.translate); });
    } catch (const std::exception& e) {
        aborted = std::string("Local recognition aborted: ") + e.what();
    } catch (...) {
        aborted = "Local recognition aborted";
    }
    if (aborted) co_return fail_processing(app, {FailureNotice::device_failed, *aborted});
    if (!recognised) {
        const LocalSttError& error = recognised.error();
        log_line("[PTT] Local STT failed: {}", error.text);
        // A state is this recognition's own: the recording can still be heard.
        if (error.kind == LocalSttFailure::no_state && !audio_stays_on_device()) {
            log_line("[PTT] This recording goes to the cloud; the next dictation tries the device again");
            auto wav = encode_wav(samples);
            if (!wav) co_return fail_processing(app, dictation_error(error));
            co_return co_await transcribe_by_cloud(app, start, *wav);
        }
        co_return fail_processing(app, dictation_error(error));
    }
    std::string raw = std::move(*recognised);
    if (raw.empty()) co_return success_ending(app, start, std::move(raw));

    long long recognition_ms = ms_since(start);
    log_line("[PTT] Local STT: {}ms, raw: \"{}\"", recognition_ms, preview(raw));
    std::string style = current_settings().rewrite_style;
    if (style.empty()) style = "professional";
    std::string final_text = co_await post_process(raw, mode, style, [&] { return ms_since(start) - recognition_ms; });
    co_return success_ending(app, start, std::move(final_text));
}

}  // namespace

DictationModeInfo dictation_mode_info(std::uint8_t mode) {
    switch (mode) {
        case 0: return {"normal", false, false};
        case 1: return {"rewrite", false, true};
        case 2: return {"translate", true, false};
        case 3: return {"translate+rewrite", true, true};
        default: return {"unknown", false, false};
    }
}

void run_spoken_commands(const std::vector<std::string>& commands) {
    for (const std::string& command : commands) {
        if (command == "press_tab") {
            log_line("[Command] Simulating Tab key");
            (void)press_key(NamedKey::tab);
        } else if (command == "press_enter") {
            log_line("[Command] Simulating Enter key");
            (void)press_key(NamedKey::enter);
        }
    }
}

Task<std::string> post_process(const std::string& raw, const DictationModeInfo& mode, const std::string& style,
                         const std::function<long long()>& step_ms) {
    if (mode.translate && mode.rewrite) {
        auto both = co_await translate_and_rewrite(raw, style);
        if (both) {
            log_line("[PTT] Translate+Rewrite: {}ms, result: \"{}\"", step_ms(), preview(*both));
            co_return *both;
        }
        log_line("[PTT] Translate+Rewrite failed ({}), trying translate only", both.error().text);
        co_return (co_await translate_text(raw)).value_or(raw);
    }
    if (mode.translate) {
        auto translated = co_await translate_text(raw);
        if (translated) {
            log_line("[PTT] Translate: {}ms, result: \"{}\"", step_ms(), preview(*translated));
            co_return *translated;
        }
        log_line("[PTT] Translate failed ({}), using raw text", translated.error().text);
        co_return raw;
    }
    if (mode.rewrite) {
        auto rewritten = co_await rewrite_text(raw, style);
        if (rewritten) {
            log_line("[PTT] Rewrite: {}ms, result: \"{}\"", step_ms(), preview(*rewritten));
            co_return *rewritten;
        }
        log_line("[PTT] Rewrite failed ({}), falling back to cleanup", rewritten.error().text);
        co_return (co_await cleanup_text(raw)).value_or(raw);
    }
    auto cleaned = co_await cleanup_text(raw);
    if (cleaned) {
        log_line("[PTT] LLM cleanup: {}ms, polished: \"{}\"", step_ms(), preview(*cleaned));
        co_return *cleaned;
    }
    log_line("[PTT] LLM cleanup failed ({}), using raw text", cleaned.error().text);
    co_return raw;
}

Task<std::expected<void, CaptureError>> open_dictation(AppHandle app) {
    save_foreground_app();
    if (auto started = co_await open_capture(); !started) {
        // A stream half built is let go; nothing else was started yet.
        co_await drop_capture_stream();
        drop_recorded_audio();
        co_return std::unexpected(started.error());
    }
    play_sound("Tink");
    show_pill(app);
    emit_recording_started(app);
    co_return std::expected<void, CaptureError>{};
}

Task<std::expected<StoppedDictation, DictationError>> finish_dictation(AppHandle app) {
    auto start = Clock::now();
    play_sound("Purr");
    emit_recording_stopped(app);
    DictationModeInfo mode = dictation_mode_info(DICTATION_MODE.load());
    log_line("[PTT] Mode: {} (translate={}, rewrite={})", mode.log_name, mode.translate, mode.rewrite);
    if (!is_model_loaded()) {
        if (audio_stays_on_device()) co_return fail_without_model(app);
        co_return co_await cloud_path(app, start);
    }
    co_return co_await on_device_path(app, start, mode);
}

bool audio_stays_on_device() { return current_settings().stt_provider == LOCAL_PROVIDER; }

DictationError missing_model_error() {
    const FailureNotice notice = MODEL_REFUSED.load() ? FailureNotice::model_refused : FailureNotice::needs_model;
    return {notice, std::string(notice_text(notice))};
}

Task<std::expected<std::vector<float>, CaptureError>> take_16k_capture() {
    auto taken = co_await on_blocking_pool(take_recorded_samples);
    if (!taken) co_return std::unexpected(taken.error());
    if (taken->rate == WAV_SAMPLE_RATE) co_return std::move(taken->samples);
    co_return co_await on_blocking_pool([&] { return resample_to_16k(taken->samples, taken->rate); });
}

void show_pill(const AppHandle& app) {
    if (current_settings().indicator_enabled) show_indicator(app);
}

void drop_recorded_audio() { AUDIO_BUFFER.take().reset(); }
