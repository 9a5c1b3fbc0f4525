#include "engine/trigger_tasks.h"

#include <chrono>
#include <string_view>
#include <vector>

#include "core/events.h"
#include "core/log.h"
#include "core/runtime.h"
#include "core/state.h"
#include "core/text_prefix.h"
#include "engine/app_context.h"
#include "engine/command_mode.h"
#include "engine/injection.h"
#include "engine/recording_session.h"
#include "shell/indicator.h"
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

// The refocus waits and the paste sends keys and waits for the clipboard:
// both run on the blocking pool, in one go, so the session strand stays free
// and the text does not wait for a trip back to the strand in between.
// The spoken keys come after the paste: a Return pressed before it would
// send what the input held before. After a failed paste they are dropped.
Task<PasteOutcome> paste_dictated_text(const AppHandle& app, const StoppedText& stopped, const PasteReport& report,
                                       const std::function<void()>& before_refocus,
                                       const std::function<void()>& after_refocus) {
    const std::string& text = stopped.text;
    if (is_blank(text)) {
        co_await on_blocking_pool([&] { run_spoken_commands(stopped.keys_after_paste); });
        co_return PasteOutcome::blank;
    }
    before_refocus();
    auto pasted = co_await on_blocking_pool([&] {
        refocus_previous_app();
        after_refocus();
        return inject_text(text);
    });
    if (!pasted) {
        log_line(fmt::runtime(report.failure_line), pasted.error());
        injection_failed(app, text);
        co_return PasteOutcome::failed;
    }
    co_await on_blocking_pool([&] { run_spoken_commands(stopped.keys_after_paste); });
    if (report.reports_success) {
        INJECT_FAIL_COUNT.store(0);
        emit_injection_success(app, text);
    }
    co_return PasteOutcome::pasted;
}

void start_failed_and_reset(std::string_view line, const std::string& error, const AppHandle& app) {
    log_line(fmt::runtime(line), error);
    clear_recording_unless_refused(error);
    emit_recording_stopped(app);
}

// Shared by the stop tasks: on a stop error print, clear, report; else the text.
Task<std::optional<StoppedText>> await_stop(const AppHandle& app, std::string_view error_line) {
    StoppedText stopped;
    auto text = co_await stop_recording(app, &stopped.keys_after_paste);
    if (!text) {
        log_line(fmt::runtime(error_line), text.error());
        clear_recording_unless_refused(text.error());
        emit_recording_stopped(app);
        co_return std::nullopt;
    }
    stopped.text = std::move(*text);
    co_return stopped;
}

void nothing() {}

// A task that fails by an exception still ends its dictation as an error:
// its line with the failure, the pill hidden, the pages told. The stop
// itself has already cleared PROCESSING on every way out.
Task<void> guarded(Task<void> body, const AppHandle& app, std::string_view error_line) {
    std::string what;
    try {
        co_await std::move(body);
        co_return;
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {
        what = "unknown failure";
    }
    try {
        log_line(fmt::runtime(error_line), what);
        hide_indicator(app);
        emit_recording_stopped(app);
    } catch (...) {
    }
}

Task<void> ptt_start_body(AppHandle app) {
    if (auto started = co_await start_recording(app); !started)
        start_failed_and_reset("Failed to start: {}", started.error(), app);
}

Task<void> toggle_start_body(AppHandle app) {
    if (auto started = co_await start_recording(app); !started)
        start_failed_and_reset("Failed to start: {}", started.error(), app);
}

Task<void> fn_start_body(AppHandle app) {
    if (auto started = co_await start_recording(app); !started) log_line("Fn start error: {}", started.error());
}

Task<void> modhold_start_body(AppHandle app) {
    if (auto started = co_await start_recording(app); !started) log_line("ModHold start error: {}", started.error());
}

Task<void> ptt_stop_body(AppHandle app) {
    auto text = co_await await_stop(app, "[Inject] stop_recording error: {}");
    if (!text) co_return;
    log_line("[Inject] Got text: {}", text_prefix(text->text, 50));
    auto outcome = co_await paste_dictated_text(
        app, *text, {"[Inject] FAILED: {}", true},
        [] { log_line("[Inject] Refocusing previous app..."); },
        [] { log_line("[Inject] Calling keyboard::inject_text..."); });
    if (outcome == PasteOutcome::blank) log_line("[Inject] Text was empty, skipping");
    if (outcome == PasteOutcome::pasted) log_line("[Inject] SUCCESS — text pasted");
}

Task<void> fn_stop_body(AppHandle app) {
    auto started = Clock::now();
    auto text = co_await await_stop(app, "Fn stop error: {}");
    if (!text) co_return;
    log_line("[Fn PTT] stop_recording: {}ms", ms_since(started));
    Clock::time_point refocus_mark, inject_mark;
    auto outcome = co_await paste_dictated_text(
        app, *text, {"Fn inject error: {}", true}, [&] { refocus_mark = Clock::now(); },
        [&] {
            log_line("[Fn PTT] refocus: {}ms", ms_since(refocus_mark));
            inject_mark = Clock::now();
        });
    if (outcome == PasteOutcome::pasted) log_line("[Fn PTT] inject: {}ms", ms_since(inject_mark));
    log_line("[Fn PTT] TOTAL: {}ms", ms_since(started));
}

Task<void> toggle_stop_body(AppHandle app) {
    auto text = co_await await_stop(app, "Failed to stop: {}");
    if (text) co_await paste_dictated_text(app, *text, {"Failed to inject: {}", false}, nothing, nothing);
}

Task<void> modhold_stop_body(AppHandle app) {
    auto text = co_await await_stop(app, "ModHold stop error: {}");
    if (text) co_await paste_dictated_text(app, *text, {"ModHold inject error: {}", false}, nothing, nothing);
}

Task<void> command_mode_start_body(AppHandle app) {
    // Only a failed capture start leaves both flags set: the task's own
    // operation claimed them and must give them back.
    auto started = co_await start_command_mode(app);
    if (started) co_return;
    log_line("Command mode error: {}", started.error());
    if (COMMAND_MODE.load() && RECORDING.load() && !refused_at_first_guard(started.error()) &&
        started.error() != "No text selected") {
        COMMAND_MODE.store(false);
        RECORDING.store(false);
    }
}

Task<void> command_mode_stop_body(AppHandle app) {
    auto stopped = co_await stop_command_mode(app);
    if (stopped) co_return;
    log_line("Command mode error: {}", stopped.error());
    if (!refused_at_first_guard(stopped.error())) {
        COMMAND_MODE.store(false);
        RECORDING.store(false);
    }
    emit_recording_stopped(app);
}
}  // namespace

Task<void> ptt_start_task(AppHandle app) { return guarded(ptt_start_body(app), app, "Failed to start: {}"); }
Task<void> ptt_stop_task(AppHandle app) { return guarded(ptt_stop_body(app), app, "[Inject] stop_recording error: {}"); }
Task<void> toggle_start_task(AppHandle app) { return guarded(toggle_start_body(app), app, "Failed to start: {}"); }
Task<void> toggle_stop_task(AppHandle app) { return guarded(toggle_stop_body(app), app, "Failed to stop: {}"); }
Task<void> fn_start_task(AppHandle app) { return guarded(fn_start_body(app), app, "Fn start error: {}"); }
Task<void> fn_stop_task(AppHandle app) { return guarded(fn_stop_body(app), app, "Fn stop error: {}"); }
Task<void> modhold_start_task(AppHandle app) { return guarded(modhold_start_body(app), app, "ModHold start error: {}"); }
Task<void> modhold_stop_task(AppHandle app) { return guarded(modhold_stop_body(app), app, "ModHold stop error: {}"); }
Task<void> command_mode_start_task(AppHandle app) {
    return guarded(command_mode_start_body(app), app, "Command mode error: {}");
}
Task<void> command_mode_stop_task(AppHandle app) {
    return guarded(command_mode_stop_body(app), app, "Command mode error: {}");
}
