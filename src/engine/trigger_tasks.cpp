#include "engine/trigger_tasks.h"

#include <chrono>
#include <string_view>
#include <vector>

#include "core/events.h"
#include "core/log.h"
#include "core/state.h"
#include "core/text_prefix.h"
#include "engine/app_context.h"
#include "engine/command_mode.h"
#include "engine/injection.h"
#include "engine/recording_session.h"
#include "core/unicode_text.h"

namespace {
using Clock = std::chrono::steady_clock;

long long ms_since(Clock::time_point mark) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - mark).count();
}

// A refusal at an operation's first guard means another trigger owns the
// flags: the loser must not clear them.
bool refused_at_first_guard(const std::string& error) {
    return error == "Already recording" || error == "Not recording" ||
           error == "Command mode already active" || error == "Command mode not active";
}

void clear_recording_unless_refused(const std::string& error) {
    if (!refused_at_first_guard(error)) RECORDING.store(false);
}

// What a stop task prints and reports around the common paste procedure.
struct PasteReport {
    std::string_view failure_line;  // "{}" takes the paste error
    bool reports_success;           // push-to-talk and Fn only
};

enum class PasteOutcome { blank, failed, pasted };

// A stop's text and the keys its reply asked for.
struct StoppedText {
    std::string text;
    std::vector<std::string> keys_after_paste;
};

// The spoken keys come after the paste: a Return pressed before it would
// send what the input held before. After a failed paste they are dropped.
PasteOutcome paste_dictated_text(const AppHandle& app, const StoppedText& stopped, const PasteReport& report,
                                 const std::function<void()>& before_refocus,
                                 const std::function<void()>& after_refocus) {
    const std::string& text = stopped.text;
    if (is_blank(text)) {
        run_spoken_commands(stopped.keys_after_paste);
        return PasteOutcome::blank;
    }
    before_refocus();
    refocus_previous_app();
    after_refocus();
    if (auto pasted = inject_text(text); !pasted) {
        log_line(fmt::runtime(report.failure_line), pasted.error());
        injection_failed(app, text);
        return PasteOutcome::failed;
    }
    run_spoken_commands(stopped.keys_after_paste);
    if (report.reports_success) {
        INJECT_FAIL_COUNT.store(0);
        emit_injection_success(app, text);
    }
    return PasteOutcome::pasted;
}

void start_failed_and_reset(std::string_view line, const std::string& error, const AppHandle& app) {
    log_line(fmt::runtime(line), error);
    clear_recording_unless_refused(error);
    emit_recording_stopped(app);
}

// Shared by the stop tasks: on a stop error print, clear, report; else the text.
std::optional<StoppedText> await_stop(const AppHandle& app, std::string_view error_line) {
    StoppedText stopped;
    auto text = stop_recording(app, &stopped.keys_after_paste);
    if (!text) {
        log_line(fmt::runtime(error_line), text.error());
        clear_recording_unless_refused(text.error());
        emit_recording_stopped(app);
        return std::nullopt;
    }
    stopped.text = std::move(*text);
    return stopped;
}

void nothing() {}
}  // namespace

void ptt_start_task(AppHandle app) {
    if (auto started = start_recording(app); !started) start_failed_and_reset("Failed to start: {}", started.error(), app);
}

void toggle_start_task(AppHandle app) {
    if (auto started = start_recording(app); !started) start_failed_and_reset("Failed to start: {}", started.error(), app);
}

void fn_start_task(AppHandle app) {
    if (auto started = start_recording(app); !started) log_line("Fn start error: {}", started.error());
}

void modhold_start_task(AppHandle app) {
    if (auto started = start_recording(app); !started) log_line("ModHold start error: {}", started.error());
}

void ptt_stop_task(AppHandle app) {
    auto text = await_stop(app, "[Inject] stop_recording error: {}");
    if (!text) return;
    log_line("[Inject] Got text: {}", text_prefix(text->text, 50));
    auto outcome = paste_dictated_text(
        app, *text, {"[Inject] FAILED: {}", true},
        [] { log_line("[Inject] Refocusing previous app..."); },
        [] { log_line("[Inject] Calling keyboard::inject_text..."); });
    if (outcome == PasteOutcome::blank) log_line("[Inject] Text was empty, skipping");
    if (outcome == PasteOutcome::pasted) log_line("[Inject] SUCCESS — text pasted");
}

void fn_stop_task(AppHandle app) {
    auto started = Clock::now();
    auto text = await_stop(app, "Fn stop error: {}");
    if (!text) return;
    log_line("[Fn PTT] stop_recording: {}ms", ms_since(started));
    Clock::time_point refocus_mark, inject_mark;
    auto outcome = paste_dictated_text(
        app, *text, {"Fn inject error: {}", true}, [&] { refocus_mark = Clock::now(); },
        [&] {
            log_line("[Fn PTT] refocus: {}ms", ms_since(refocus_mark));
            inject_mark = Clock::now();
        });
    if (outcome == PasteOutcome::pasted) log_line("[Fn PTT] inject: {}ms", ms_since(inject_mark));
    log_line("[Fn PTT] TOTAL: {}ms", ms_since(started));
}

void toggle_stop_task(AppHandle app) {
    auto text = await_stop(app, "Failed to stop: {}");
    if (text) paste_dictated_text(app, *text, {"Failed to inject: {}", false}, nothing, nothing);
}

void modhold_stop_task(AppHandle app) {
    auto text = await_stop(app, "ModHold stop error: {}");
    if (text) paste_dictated_text(app, *text, {"ModHold inject error: {}", false}, nothing, nothing);
}

void command_mode_start_task(AppHandle app) {
    // Only a failed capture start leaves both flags set: the task's own
    // operation claimed them and must give them back.
    auto started = start_command_mode(app);
    if (started) return;
    log_line("Command mode error: {}", started.error());
    if (COMMAND_MODE.load() && RECORDING.load() && !refused_at_first_guard(started.error()) &&
        started.error() != "No text selected") {
        COMMAND_MODE.store(false);
        RECORDING.store(false);
    }
}

void command_mode_stop_task(AppHandle app) {
    auto stopped = stop_command_mode(app);
    if (stopped) return;
    log_line("Command mode error: {}", stopped.error());
    if (!refused_at_first_guard(stopped.error())) {
        COMMAND_MODE.store(false);
        RECORDING.store(false);
    }
    emit_recording_stopped(app);
}
