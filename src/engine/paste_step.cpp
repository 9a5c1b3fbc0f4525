#include "engine/paste_step.h"

#include "core/clock.h"
#include "core/events.h"
#include "core/log.h"
#include "core/text_prefix.h"
#include "core/unicode_text.h"
#include "engine/failure_notice.h"
#include "engine/injection.h"
#include "engine/recording_session.h"
#include "engine/trigger_reports.h"
#include "shell/settings_store.h"

namespace {
constexpr std::size_t PREVIEW_BYTES = 50;

// Why the text was not pasted where it was meant to go, before any paste was tried.
enum class NotThere { nothing, target_gone, no_target, target_unfocused, selection_gone };

struct Reached {
    NotThere not_there = NotThere::nothing;
    std::expected<void, PasteError> pasted = {};  // when it was there
    std::expected<void, std::string> left = {};   // otherwise: the text left on the clipboard
};

NotThere not_there(TargetReady ready) {
    switch (ready) {
        case TargetReady::gone: return NotThere::target_gone;
        case TargetReady::none: return NotThere::no_target;
        case TargetReady::not_focused: return NotThere::target_unfocused;
        case TargetReady::focused: break;
    }
    return NotThere::nothing;
}

FailureNotice notice_for(NotThere why) {
    switch (why) {
        case NotThere::target_gone: return FailureNotice::target_closed;
        case NotThere::no_target: return FailureNotice::no_target;
        case NotThere::target_unfocused: return FailureNotice::target_unfocused;
        case NotThere::selection_gone: return FailureNotice::selection_gone;
        case NotThere::nothing: break;
    }
    return FailureNotice::none;
}

std::string_view why_not(NotThere why) {
    switch (why) {
        case NotThere::target_gone: return "The window you dictated into was closed";
        case NotThere::no_target: return "No window to paste into";
        case NotThere::target_unfocused: return "The window you dictated into did not take the focus";
        case NotThere::selection_gone: return "The selected text is no longer selected";
        case NotThere::nothing: break;
    }
    return "";
}

// The window has the focus; a text meant to replace a selection needs that
// selection there still.
NotThere check_selection(const std::optional<std::string>& replaces) {
    if (!replaces) return NotThere::nothing;
    auto selected = get_selected_text();
    return selected && *selected == replaces ? NotThere::nothing : NotThere::selection_gone;
}

// The text is not for any other place: it stays where the user finds it.
PasteOutcome report_kept(const AppHandle& app, const std::string& text, NotThere why,
                         const std::expected<void, std::string>& left) {
    log_line("[Inject] {} — text left on the clipboard", why_not(why));
    emit_injection_failed(app, text);
    if (!left) {
        log_line("[Inject] The clipboard cannot take the text either: {}", left.error());
        post_failure_notice(app, FailureNotice::paste_lost);
        return PasteOutcome::lost;
    }
    post_failure_notice(app, notice_for(why));
    return PasteOutcome::kept;
}

PasteOutcome report_failed_paste(const AppHandle& app, Trigger trigger, const std::string& text,
                                 const PasteError& error) {
    log_paste_failure(trigger, error.text);
    injection_failed(app, text);
    // The third failure in a row has posted its hint: one notification per dictation.
    const bool hinted = INJECT_FAIL_COUNT.load() == 3;
    const bool lost = error.kind == PasteFailure::clipboard;
    if (!hinted) post_failure_notice(app, lost ? FailureNotice::paste_lost : FailureNotice::not_pasted);
    return lost ? PasteOutcome::lost : PasteOutcome::kept;
}
}  // namespace

Task<PasteOutcome> paste_into_target(AppHandle app, Trigger trigger, PasteTarget target, std::string text,
                                     std::vector<std::string> keys_after_paste, std::optional<std::string> replaces) {
    log_line("[Inject] Got text: {}", text_prefix(text, PREVIEW_BYTES));
    if (is_blank(text)) {
        log_line("[Inject] Text was empty, skipping");
        // "Press enter" said alone still goes to the window it was said for.
        if (!keys_after_paste.empty()) {
            co_await on_blocking_pool([&] {
                if (bring_back(target) == TargetReady::focused) run_spoken_commands(keys_after_paste);
            });
        }
        co_return PasteOutcome::blank;
    }
    if (!current_settings().auto_inject) {
        // The user pastes it where they want; the keys it asked for would land anywhere.
        auto left = co_await on_blocking_pool([&] { return leave_on_clipboard(text); });
        if (left) log_line("[Inject] Auto-paste is off — text left on the clipboard");
        else log_line("[Inject] Auto-paste is off, and the clipboard cannot take the text: {}", left.error());
        co_return left ? PasteOutcome::kept : PasteOutcome::lost;
    }

    log_line("[Inject] Refocusing previous app...");
    const bool timed = times_its_paste(trigger);
    Reached reached = co_await on_blocking_pool([&] {
        const SteadyTime refocus_mark = clock_now();
        Reached outcome{not_there(bring_back(target))};
        if (timed) log_line("[Fn PTT] refocus: {}ms", ms_since(refocus_mark));
        if (outcome.not_there == NotThere::nothing) outcome.not_there = check_selection(replaces);
        if (outcome.not_there != NotThere::nothing) {
            outcome.left = leave_on_clipboard(text);
            return outcome;
        }
        log_line("[Inject] Calling keyboard::inject_text...");
        const SteadyTime inject_mark = clock_now();
        outcome.pasted = inject_text(text);
        if (outcome.pasted) {
            // The window has the whole text: the keys come after it.
            run_spoken_commands(keys_after_paste);
            if (timed) log_line("[Fn PTT] inject: {}ms", ms_since(inject_mark));
        }
        return outcome;
    });
    if (reached.not_there != NotThere::nothing) co_return report_kept(app, text, reached.not_there, reached.left);
    if (!reached.pasted) co_return report_failed_paste(app, trigger, text, reached.pasted.error());
    log_line("[Inject] SUCCESS — text pasted");
    INJECT_FAIL_COUNT.store(0);
    emit_injection_success(app, text);
    co_return PasteOutcome::pasted;
}
