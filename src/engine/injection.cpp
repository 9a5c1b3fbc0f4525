#include "engine/injection.h"

#include <chrono>
#include <mutex>
#include <vector>

#include "core/clock.h"
#include "core/events.h"
#include "core/log.h"
#include "core/runtime.h"
#include "engine/app_context.h"
#include "engine/clipboard_restore.h"
#include "engine/chord_answers.h"
#include "platform/keystrokes.h"
#include "platform/pasteboard.h"
#include "platform/permissions.h"
#include "platform/settings_panes.h"
#include "platform/system_events.h"
#include "shell/conflicts.h"

namespace {
using std::chrono::milliseconds;

// The clipboard write must have settled before the paste asks for it.
constexpr milliseconds CLIPBOARD_SETTLE_TIME{40};
constexpr milliseconds PASTE_KEY_HOLD{10};
// The target may ask for the pasted text well after the keystroke; restoring
// sooner would paste the old text.
constexpr milliseconds CLIPBOARD_RESTORE_DELAY{800};
// How long after the take limit a window busy with a paste chord is followed
// (follow_busy_window); a paste coming later than that would surprise.
constexpr milliseconds BUSY_WINDOW_LIMIT{5000};

constexpr std::uint32_t FAILURES_BEFORE_HINT = 3;

constexpr const char* NO_PERMISSION_AT_START =
    "Accessibility permission required. Quendrava needs permission to paste text into apps. Please enable it "
    "in the System Settings window that just opened.";
constexpr const char* PERMISSION_LOST =
    "Accessibility permission required. Please enable Quendrava in System Settings → Privacy & Security → "
    "Accessibility, then try again.";
constexpr const char* KEY_DOWN_FAILED = "CGEvent: Failed to create key-down event";
constexpr const char* NOT_TAKEN = "The focused window did not take the pasted text";

std::string_view without_final_line_breaks(std::string_view text) {
    auto last = text.find_last_not_of("\r\n");
    return text.substr(0, last == std::string_view::npos ? 0 : last + 1);
}

void forgive_all(const std::vector<SelectionUse>& uses) {
    for (const auto& use : uses) forgive(use);
}

// Gives the user's texts back once the target has surely read the pasted text,
// unless something else has been put on the selection by then.
void restore_after_delay(std::vector<SelectionUse> uses) {
    spawn_after(CLIPBOARD_RESTORE_DELAY, [uses = std::move(uses)] {
        for (const auto& use : uses) give_back_if_untouched(use);
    });
}

enum class PasteSent { taken, not_taken, not_made };

// One paste at a time writes the clipboard and sends its chords, and a
// route sent late to a busy window goes out between two pastes: never once a
// newer paste has put its own text there, which the window would paste twice.
std::mutex PASTES_MUTEX;

bool send_chord(Chord chord, ChordRoute route) {
    if (!post_chord_down(chord, route)) return false;
    pause_for(PASTE_KEY_HOLD);
    (void)post_chord_up(chord);
    return true;
}

std::uint64_t focused_window_id() { return front_window().value_or(FrontWindow{}).id; }

// The routes of a paste not yet sent when its window was still busy at the
// limit, and what they are for.
struct RoutesLeft {
    Chord chord;
    std::vector<ChordRoute> routes;
    HandOutMark mark;
    std::uint64_t window;
};

// Sends the routes left to a window that was busy at the limit, each once it
// has read the chord before it without asking for the text: the paste then
// reaches a window that takes only a later route, as it reaches one that takes
// the first. Nothing more goes out once that window has lost the focus, the
// clipboard no longer holds this paste's text, or it is still busy after
// BUSY_WINDOW_LIMIT.
void follow_busy_window(RoutesLeft left) {
    spawn_blocking_job([left = std::move(left)] {
        const SteadyTime limit = clock_now() + BUSY_WINDOW_LIMIT;
        for (ChordRoute route : left.routes) {
            if (answer_to_chord(left.mark, limit) != ChordAnswer::not_asked) return;
            std::lock_guard one_paste(PASTES_MUTEX);
            if (focused_window_id() != left.window || !pasteboard_still_holds(left.mark)) return;
            log_line("[keyboard] The busy window read the paste without asking for the text — pasting by the other route");
            if (!send_chord(left.chord, route)) return;
        }
    });
}

// Sends the paste chord by each route the layout gives it until the focused
// window asks for the text. The next route goes out only once the window has
// read the chord without asking: an application that takes both (gedit and
// Firefox under us,ru) asks before it answers the ping, so it is never sent
// the second. A window still busy with a chord at the limit has not taken the
// paste; the routes left follow it once it gets to that chord.
PasteSent send_paste(Chord chord, const HandOutMark& mark) {
    const std::vector<ChordRoute> routes = chord_routes(chord);
    if (routes.empty()) return PasteSent::not_made;
    // Only a window that may be sent a route late needs to be known again then.
    const std::uint64_t window = routes.size() > 1 ? focused_window_id() : 0;
    if (!send_chord(chord, routes.front())) return PasteSent::not_made;
    log_line("[keyboard] CGEvent Cmd+V sent (AXIsProcessTrusted=true)");
    for (std::size_t next = 1;; ++next) {
        const SteadyTime limit = clock_now() + PASTE_TAKE_LIMIT;
        if (next == routes.size()) return pasteboard_wait_taken(mark, limit) ? PasteSent::taken : PasteSent::not_taken;
        switch (answer_to_chord(mark, limit)) {
            case ChordAnswer::taken: return PasteSent::taken;
            case ChordAnswer::busy:
                follow_busy_window({chord, {routes.begin() + next, routes.end()}, mark, window});
                return PasteSent::not_taken;
            case ChordAnswer::not_asked: break;
        }
        log_line("[keyboard] Nothing asked for the text — pasting by the other route");
        if (!send_chord(chord, routes[next])) return PasteSent::not_taken;
    }
}
}  // namespace

std::expected<void, PasteError> inject_text(std::string_view text) {
    log_line("[keyboard] inject_text called, len={}", text.size());
    std::lock_guard one_paste(PASTES_MUTEX);

    if (!accessibility_trusted()) {
        log_line("[keyboard] AXIsProcessTrusted() = false — opening settings");
        open_accessibility_settings();
        // So the user can paste by hand.
        if (auto left = put_for_good(text, Selection::clipboard); !left)
            return std::unexpected(PasteError{PasteFailure::clipboard, left.error()});
        return std::unexpected(PasteError{PasteFailure::no_permission, NO_PERMISSION_AT_START});
    }

    // Terminal emulators paste with their own chord; Shift+Insert, which
    // pastes the PRIMARY selection, is the one they all share (xterm turns
    // Ctrl+Shift+V into a literal ^V). A line break at the end would reach
    // the shell as Enter and run the line: it is left out there.
    const bool terminal = front_window_is_terminal();
    const std::string_view pasted = terminal ? without_final_line_breaks(text) : text;

    // Owes the clipboard's earlier text (none when it had no text or could not be read).
    auto clipboard_use = begin_selection_use(pasted, Selection::clipboard);
    if (!clipboard_use) return std::unexpected(PasteError{PasteFailure::clipboard, clipboard_use.error()});
    const auto settled = clock_now() + CLIPBOARD_SETTLE_TIME;
    log_line("[keyboard] Text set on clipboard");

    // Every failure from here on leaves the text on the selections it reached.
    std::vector<SelectionUse> uses{*clipboard_use};
    const auto failed = [&uses](PasteFailure kind, std::string error) -> std::expected<void, PasteError> {
        forgive_all(uses);
        return std::unexpected(PasteError{kind, std::move(error)});
    };

    if (terminal) {
        auto primary_use = begin_selection_use(pasted, Selection::primary);
        if (!primary_use) {
            // The terminal pastes PRIMARY only: the text is nowhere it could be pasted from.
            give_back_now(*clipboard_use);
            return std::unexpected(PasteError{PasteFailure::clipboard, primary_use.error()});
        }
        uses.push_back(*primary_use);
    }

    pause_until(settled);

    if (!accessibility_trusted()) {
        open_accessibility_settings();
        return failed(PasteFailure::no_permission, PERMISSION_LOST);
    }

    // Only what the front application asks for from now on is its paste.
    std::vector<Selection> pasted_selections;
    for (const auto& use : uses) pasted_selections.push_back(use.selection);
    const HandOutMark mark = pasteboard_hand_out_mark(pasted_selections);
    switch (send_paste(terminal ? Chord::terminal_paste : Chord::paste, mark)) {
        case PasteSent::not_made: return failed(PasteFailure::keystroke, KEY_DOWN_FAILED);
        case PasteSent::not_taken:
            log_line("[keyboard] No application asked for the pasted text — it stays on the clipboard");
            return failed(PasteFailure::not_taken, NOT_TAKEN);
        case PasteSent::taken: break;
    }
    log_line("[keyboard] Paste simulated successfully");
    restore_after_delay(std::move(uses));
    return {};
}

std::expected<void, std::string> leave_on_clipboard(std::string_view text) {
    return put_for_good(text, Selection::clipboard);
}

void open_accessibility_settings() { open_settings_pane(SettingsPane::accessibility); }

void injection_failed(const AppHandle& handle, std::string_view text) {
    emit_injection_failed(handle, text);
    std::uint32_t count = INJECT_FAIL_COUNT.fetch_add(1) + 1;
    log_line("[Inject] Paste failed (count: {}) — text on clipboard, Cmd+V to paste", count);
    if (count != FAILURES_BEFORE_HINT) return;
    log_line("[Inject] First-time hint: opening Accessibility settings");
    open_accessibility_settings();
    emit_accessibility_required(handle);
    (void)show_notification(handle, "Enable Accessibility for auto-paste. Until then, use Cmd+V.");
}
