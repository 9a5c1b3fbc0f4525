#include "engine/trigger_reports.h"

#include <functional>
#include <string_view>

#include "core/events.h"
#include "core/log.h"
#include "core/text_prefix.h"
#include "core/unicode_text.h"
#include "engine/app_context.h"
#include "engine/injection.h"
#include "engine/key_listener.h"
#include "shell/settings_store.h"

namespace {
using Clock = std::chrono::steady_clock;

long long ms_since(Clock::time_point mark) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - mark).count();
}

struct TriggerLines {
    std::string_view start;          // when a press starts a dictation
    std::string_view stop;           // when a release (or second press) ends it
    std::string_view start_failure;  // "{}" takes the error
    std::string_view stop_failure;
    std::string_view paste_failure;
    bool start_failure_tells_pages;  // push-to-talk and toggle only
    bool reports_paste_success;      // push-to-talk and Fn only
};

const TriggerLines& lines_of(Trigger trigger) {
    static const TriggerLines PUSH_TO_TALK{"[PTT] Hold — start recording", "[PTT] Release — stop + transcribe + inject",
                                           "Failed to start: {}", "[Inject] stop_recording error: {}",
                                           "[Inject] FAILED: {}", true, true};
    static const TriggerLines TOGGLE{"[Toggle] Press — start recording", "[Toggle] Press — stop + transcribe + inject",
                                     "Failed to start: {}", "Failed to stop: {}", "Failed to inject: {}", true, false};
    static const TriggerLines FN_KEY{"[Fn PTT] Pressed — start recording (mode: {})",
                                     "[Fn PTT] Released — stop + transcribe + inject", "Fn start error: {}",
                                     "Fn stop error: {}", "Fn inject error: {}", false, true};
    static const TriggerLines MODIFIER_HOLD{"[ModHold] Pressed — start recording",
                                            "[ModHold] Released — stop + transcribe + inject",
                                            "ModHold start error: {}", "ModHold stop error: {}",
                                            "ModHold inject error: {}", false, false};
    // The pages' own start and stop answer the page instead of printing.
    static const TriggerLines PAGE{"", "", "", "", "", false, false};
    switch (trigger) {
        case Trigger::push_to_talk: return PUSH_TO_TALK;
        case Trigger::toggle: return TOGGLE;
        case Trigger::fn_key: return FN_KEY;
        case Trigger::modifier_hold: return MODIFIER_HOLD;
        case Trigger::page: break;
    }
    return PAGE;
}

void log_if_any(std::string_view line) {
    if (!line.empty()) log_line("{}", line);
}

void log_error_if_any(std::string_view line, const std::string& error) {
    if (!line.empty()) log_line(fmt::runtime(line), error);
}

enum class PasteOutcome { blank, failed, pasted, left_on_clipboard };

// The refocus waits and the paste sends keys and waits for the clipboard:
// both run on the blocking pool, in one go, so the session strand stays free
// and the text does not wait for a trip back to the strand in between.
// The spoken keys come once the front application has the pasted text, which
// inject_text waits for: a Return read before it would send what the input
// held before. After a failed paste they are dropped.
Task<PasteOutcome> paste_text(const AppHandle& app, const StoppedDictation& stopped, const TriggerLines& lines,
                              const std::function<void()>& before_refocus,
                              const std::function<void()>& after_refocus) {
    const std::string& text = stopped.text;
    if (is_blank(text)) {
        co_await on_blocking_pool([&] { run_spoken_commands(stopped.keys_after_paste); });
        co_return PasteOutcome::blank;
    }
    if (!current_settings().auto_inject) {
        // The user pastes it where they want; the keys it asked for would land anywhere.
        auto left = co_await on_blocking_pool([&] { return leave_on_clipboard(text); });
        if (left) log_line("[Inject] Auto-paste is off — text left on the clipboard");
        else log_line("[Inject] Auto-paste is off, and the clipboard cannot take the text: {}", left.error());
        co_return PasteOutcome::left_on_clipboard;
    }
    before_refocus();
    auto pasted = co_await on_blocking_pool([&] {
        refocus_previous_app();
        after_refocus();
        return inject_text(text);
    });
    if (!pasted) {
        log_line(fmt::runtime(lines.paste_failure), pasted.error().text);
        injection_failed(app, text);
        co_return PasteOutcome::failed;
    }
    co_await on_blocking_pool([&] { run_spoken_commands(stopped.keys_after_paste); });
    if (lines.reports_paste_success) {
        INJECT_FAIL_COUNT.store(0);
        emit_injection_success(app, text);
    }
    co_return PasteOutcome::pasted;
}

void nothing() {}

Task<void> paste_for_push_to_talk(const AppHandle& app, const StoppedDictation& stopped) {
    log_line("[Inject] Got text: {}", text_prefix(stopped.text, 50));
    auto outcome = co_await paste_text(
        app, stopped, lines_of(Trigger::push_to_talk), [] { log_line("[Inject] Refocusing previous app..."); },
        [] { log_line("[Inject] Calling keyboard::inject_text..."); });
    if (outcome == PasteOutcome::blank) log_line("[Inject] Text was empty, skipping");
    if (outcome == PasteOutcome::pasted) log_line("[Inject] SUCCESS — text pasted");
}

// The Fn key's lines time the stop, the refocus and the paste apart.
Task<void> paste_for_fn_key(const AppHandle& app, const StoppedDictation& stopped, Clock::time_point stop_began) {
    log_line("[Fn PTT] stop_recording: {}ms", ms_since(stop_began));
    Clock::time_point refocus_mark, inject_mark;
    auto outcome = co_await paste_text(
        app, stopped, lines_of(Trigger::fn_key), [&] { refocus_mark = Clock::now(); },
        [&] {
            log_line("[Fn PTT] refocus: {}ms", ms_since(refocus_mark));
            inject_mark = Clock::now();
        });
    if (outcome == PasteOutcome::pasted) log_line("[Fn PTT] inject: {}ms", ms_since(inject_mark));
    log_line("[Fn PTT] TOTAL: {}ms", ms_since(stop_began));
}
}  // namespace

void log_start_line(Trigger trigger, std::uint8_t dictation_mode) {
    const TriggerLines& lines = lines_of(trigger);
    if (trigger == Trigger::fn_key) log_line(fmt::runtime(lines.start), fn_ptt_mode_name(dictation_mode));
    else log_if_any(lines.start);
}

void log_stop_line(Trigger trigger) { log_if_any(lines_of(trigger).stop); }

void log_too_short_line(Trigger trigger, std::chrono::milliseconds held) {
    std::string_view tag = trigger == Trigger::fn_key ? "[Fn PTT]" : trigger == Trigger::modifier_hold ? "[ModHold]" : "[PTT]";
    log_line("{} Released after {}ms — too short, recording dropped", tag, held.count());
}

void report_start_failure(const AppHandle& app, Trigger trigger, const CaptureError& error) {
    const TriggerLines& lines = lines_of(trigger);
    log_error_if_any(lines.start_failure, error.text);
    post_failure_notice(app, notice_for(error.failure));
    if (lines.start_failure_tells_pages) emit_recording_stopped(app);
}

void report_stop_failure(const AppHandle& app, Trigger trigger, const DictationError& error) {
    log_error_if_any(lines_of(trigger).stop_failure, error.text);
    post_failure_notice(app, error.notice);
    if (trigger != Trigger::page) emit_recording_stopped(app);
}

Task<void> paste_dictation(const AppHandle& app, Trigger trigger, const StoppedDictation& stopped,
                           Clock::time_point stop_began) {
    switch (trigger) {
        case Trigger::push_to_talk: co_return co_await paste_for_push_to_talk(app, stopped);
        case Trigger::fn_key: co_return co_await paste_for_fn_key(app, stopped, stop_began);
        case Trigger::toggle:
        case Trigger::modifier_hold: (void)co_await paste_text(app, stopped, lines_of(trigger), nothing, nothing); co_return;
        case Trigger::page: co_return;
    }
}
