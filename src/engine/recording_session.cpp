#include "engine/recording_session.h"

#include <chrono>
#include <exception>

#include "core/events.h"
#include "core/log.h"
#include "core/runtime.h"
#include "core/state.h"
#include "core/text_prefix.h"
#include "engine/app_context.h"
#include "engine/audio_capture.h"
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

long long ms_since(Clock::time_point mark) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - mark).count();
}

std::string_view preview(const std::string& text) { return text_prefix(text, PREVIEW_BYTES); }

// Every error ending after the flags changed: PROCESSING off first, then the
// pill goes at once.
std::unexpected<std::string> fail_processing(const AppHandle& app, std::string error) {
    PROCESSING.store(false);
    hide_indicator(app);
    return std::unexpected(std::move(error));
}

std::string success_ending(const AppHandle& app, Clock::time_point start, std::string final_text) {
    long long total = ms_since(start);
    emit_transcription_result(app, final_text);
    PROCESSING.store(false);
    log_line("[PTT] Done in {}ms — ready", total);
    if (total > PERF_ALERT_MS) log_line("[PERF ALERT] Pipeline took {}ms! This should be <1000ms.", total);
    hide_indicator_after_dictation(app);
    return final_text;
}

std::expected<std::string, std::string> cloud_path(const AppHandle& app, Clock::time_point start,
                                                   std::vector<std::string>* keys_after_paste) {
    auto wav = stop_capture();
    if (!wav) return fail_processing(app, wav.error());
    auto reply = transcribe_cloud(*wav);
    if (!reply) return fail_processing(app, reply.error());
    if (keys_after_paste) *keys_after_paste = std::move(reply->commands);
    else run_spoken_commands(reply->commands);
    return success_ending(app, start, std::move(reply->text));
}

std::expected<std::string, std::string> on_device_path(const AppHandle& app, Clock::time_point start,
                                                       const DictationModeInfo& mode) {
    auto capture_mark = Clock::now();
    AUDIO_STREAM.take();  // dropping the stream stops the capture
    auto buffer = AUDIO_BUFFER.take();
    if (!buffer) return fail_processing(app, "No audio buffer available");
    std::vector<float> samples;
    {
        std::lock_guard guard(buffer->lock);
        samples = std::exchange(buffer->samples, {});
    }
    if (samples.empty()) return fail_processing(app, "No audio recorded");

    std::uint32_t rate = SAMPLE_RATE.copy();
    log_line("[Audio] {} samples at {}Hz ({:.1f}s)", samples.size(), rate,
             static_cast<double>(samples.size()) / rate);
    if (rate != WAV_SAMPLE_RATE) samples = resample_to_16k(samples, rate);
    log_line("[Audio] Raw capture: {}ms, {} samples at 16kHz", ms_since(capture_mark), samples.size());
    log_line("[PTT] Audio capture: {}ms, {} samples", ms_since(start), samples.size());

    std::expected<std::string, std::string> recognised;
    try {
        recognised = run_blocking([samples = std::move(samples), translate = mode.translate] {
                         return transcribe_local(samples, translate);
                     }).get();
    } catch (const std::exception& e) {
        return fail_processing(app, std::string("Local recognition aborted: ") + e.what());
    } catch (...) {
        return fail_processing(app, "Local recognition aborted");
    }
    if (!recognised) {
        log_line("[PTT] Local STT failed: {}", recognised.error());
        return fail_processing(app, recognised.error());
    }
    std::string raw = std::move(*recognised);
    if (raw.empty()) return success_ending(app, start, std::move(raw));

    long long recognition_ms = ms_since(start);
    log_line("[PTT] Local STT: {}ms, raw: \"{}\"", recognition_ms, preview(raw));
    std::string style = current_settings().rewrite_style;
    if (style.empty()) style = "professional";
    std::string final_text = post_process(raw, mode, style, [&] { return ms_since(start) - recognition_ms; });
    return success_ending(app, start, std::move(final_text));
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

std::string post_process(const std::string& raw, const DictationModeInfo& mode, const std::string& style,
                         const std::function<long long()>& step_ms) {
    if (mode.translate && mode.rewrite) {
        auto both = translate_and_rewrite(raw, style);
        if (both) {
            log_line("[PTT] Translate+Rewrite: {}ms, result: \"{}\"", step_ms(), preview(*both));
            return *both;
        }
        log_line("[PTT] Translate+Rewrite failed ({}), trying translate only", both.error());
        return translate_text(raw).value_or(raw);
    }
    if (mode.translate) {
        auto translated = translate_text(raw);
        if (translated) {
            log_line("[PTT] Translate: {}ms, result: \"{}\"", step_ms(), preview(*translated));
            return *translated;
        }
        log_line("[PTT] Translate failed ({}), using raw text", translated.error());
        return raw;
    }
    if (mode.rewrite) {
        auto rewritten = rewrite_text(raw, style);
        if (rewritten) {
            log_line("[PTT] Rewrite: {}ms, result: \"{}\"", step_ms(), preview(*rewritten));
            return *rewritten;
        }
        log_line("[PTT] Rewrite failed ({}), falling back to cleanup", rewritten.error());
        return cleanup_text(raw).value_or(raw);
    }
    auto cleaned = cleanup_text(raw);
    if (cleaned) {
        log_line("[PTT] LLM cleanup: {}ms, polished: \"{}\"", step_ms(), preview(*cleaned));
        return *cleaned;
    }
    log_line("[PTT] LLM cleanup failed ({}), using raw text", cleaned.error());
    return raw;
}

std::expected<void, std::string> start_recording(const AppHandle& app) {
    if (RECORDING.load()) return std::unexpected("Already recording");
    if (PROCESSING.load()) {
        log_line("[PTT] Blocked — previous transcription still processing");
        return std::unexpected("Still processing previous recording");
    }
    save_foreground_app();
    // One compare-and-swap: of two starts that overlap only one wins.
    bool expected = false;
    if (!RECORDING.compare_exchange_strong(expected, true)) return std::unexpected("Already recording");
    if (auto started = start_capture(); !started) return std::unexpected(started.error());
    play_sound("Tink");
    show_indicator(app);
    emit_recording_started(app);
    return {};
}

std::expected<std::string, std::string> stop_recording(const AppHandle& app,
                                                       std::vector<std::string>* keys_after_paste) {
    bool expected = true;
    if (!RECORDING.compare_exchange_strong(expected, false)) return std::unexpected("Not recording");
    auto start = Clock::now();
    PROCESSING.store(true);
    play_sound("Purr");
    emit_recording_stopped(app);
    DictationModeInfo mode = dictation_mode_info(DICTATION_MODE.load());
    log_line("[PTT] Mode: {} (translate={}, rewrite={})", mode.log_name, mode.translate, mode.rewrite);
    if (!is_model_loaded()) return cloud_path(app, start, keys_after_paste);
    return on_device_path(app, start, mode);
}
