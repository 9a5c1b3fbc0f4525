#include "engine/paste_target.h"

#include <chrono>

#include "core/clock.h"
#include "core/log.h"
#include "core/unicode_text.h"
#include "platform/system_events.h"

namespace {
using std::chrono::milliseconds;

// The window class of our own windows.
constexpr std::string_view OWN_IDENTIFIER = "io.quendrava.app";

constexpr milliseconds REFOCUS_SETTLE_TIME{80};
constexpr milliseconds FOCUS_LIMIT{500};
constexpr milliseconds FOCUS_POLL_INTERVAL{10};

std::string cleaned(std::string_view bytes) { return trim_white_space(to_valid_utf8(bytes)); }

bool has_focus(const PasteTarget& target) {
    auto front = front_window();
    return front && front->id == target.window;
}

PasteTarget front() {
    auto answer = front_window();
    if (!answer || answer->id == 0) return {};
    return {answer->id, cleaned(answer->identifier)};
}
}  // namespace

PasteTarget window_in_front() {
    PasteTarget target = front();
    if (target.window != 0) log_line("[Context] Saved foreground app: {}", target.identifier);
    return target;
}

PasteTarget target_for_dictation(const AppHandle& app) {
    PasteTarget target = front();
    if (target.window != 0 && target.identifier != OWN_IDENTIFIER) {
        log_line("[Context] Saved foreground app: {}", target.identifier);
        return target;
    }
    // Our own window in front (the pill never takes the focus): the user was
    // working in the window before it.
    OtherWindow before = app.app->last_other_window();
    if (before.id == 0) {
        log_line("[Context] No other program's window was active before ours — nowhere to paste");
        return {};
    }
    log_line("[Context] Our own window is in front — the text goes to {}", before.identifier);
    return {before.id, cleaned(before.identifier)};
}

TargetReady bring_back(const PasteTarget& target) {
    if (target.window == 0) return TargetReady::none;
    if (has_focus(target)) {
        log_line("[Context] Still in front: {}", target.identifier);
        return TargetReady::focused;
    }
    log_line("[Context] Refocusing: {}", target.identifier);
    const SteadyTime asked = clock_now();
    auto activated = activate_window(target.window, target.identifier);
    if (!activated) {
        if (activated.error().kind == ActivationFailure::window_gone) return TargetReady::gone;
        log_line("[Context] Could not ask for {}: {}", target.identifier, activated.error().text);
        return TargetReady::not_focused;
    }
    pause_until(asked + REFOCUS_SETTLE_TIME);
    while (!has_focus(target)) {
        if (clock_now() - asked >= FOCUS_LIMIT) return TargetReady::not_focused;
        pause_for(FOCUS_POLL_INTERVAL);
    }
    return TargetReady::focused;
}
