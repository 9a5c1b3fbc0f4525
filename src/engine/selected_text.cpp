// get_selected_text (engine/injection.h): the focused application's selection,
// read through a copy chord, or from PRIMARY in a terminal emulator.
#include <chrono>
#include <vector>

#include "core/clock.h"
#include "core/log.h"
#include "core/runtime.h"
#include "engine/app_context.h"
#include "engine/chord_answers.h"
#include "engine/clipboard_restore.h"
#include "engine/injection.h"
#include "platform/keystrokes.h"
#include "platform/pasteboard.h"

namespace {
using std::chrono::milliseconds;

constexpr milliseconds COPY_KEY_HOLD{20};
// How long a window that has answered the ping after a copy chord gets to put
// its copy on the clipboard. Emacs's cua-mode copies once no second key came
// within 200 ms of its command loop reading the chord, and under load that
// loop reads it well after Emacs answered the ping: with Emacs sharing its CPU
// with three busy loops the copy came 204-561 ms after the answer, medians
// 248-376 ms over four layouts (bench/paste_routes.cpp).
// A second copy chord in that time is the second key: C-c C-c copies nothing,
// and in a mode that binds it runs a command. The text is taken as soon as it
// is there.
constexpr milliseconds COPY_PUBLISH_TIME{700};
// The copy sent once more by the same route: LibreOffice's GTK front end now
// and then drops a copy altogether (it empties the clipboard we had just
// taken, or leaves it alone) but answers the next within about 170 ms. A
// chord by another route is the first the window may act on: it gets the
// whole publish time.
constexpr milliseconds REPEATED_COPY_PUBLISH_TIME{170};
// A window still busy this long after the first copy chord is not waited for.
constexpr milliseconds COPY_LIMIT{1500};
constexpr milliseconds COPY_POLL_INTERVAL{10};
// How long a window busy when we gave up may take to get to the chord: a copy
// it publishes by then is undone.
constexpr milliseconds LATE_COPY_LIMIT{5000};

constexpr const char* COPY_EVENT_FAILED = "CGEvent: Failed to create copy event";

// What a terminal emulator has selected: it owns the PRIMARY selection from
// the moment text is selected in it, so nothing needs to be sent to it (its
// copy chord would be Ctrl+Shift+C, which xterm turns into an interrupt).
// PRIMARY held by another window is that window's selection, not the terminal's.
std::expected<std::optional<std::string>, std::string> terminal_selection() {
    if (!pasteboard_held_by_focused_window(Selection::primary)) return std::nullopt;
    auto selected = pasteboard_read_text(Selection::primary);
    if (!selected) return std::unexpected(selected.error());
    if (!*selected || (*selected)->empty()) return std::nullopt;
    return **selected;
}

// The text another application has put on the clipboard since we emptied
// it; none while it holds our empty text or nothing at all.
std::optional<std::string> copied_text() {
    auto copied = pasteboard_read_text();
    if (!copied || !*copied || (*copied)->empty()) return std::nullopt;
    return **copied;
}

struct CopyWait {
    std::optional<std::string> text;
    bool window_read = true;  // the window read the chord and then had time to copy; false: still busy at the limit
};

// Waits for the copy of a chord just sent: the window reads the chord, gets
// `publish_time` to put its copy on the clipboard, and what it copied is
// there once it answers again.
CopyWait wait_for_copy(milliseconds publish_time, SteadyTime limit) {
    if (!wait_until_window_read_keys(limit)) return {copied_text(), false};
    const SteadyTime quiet_from = std::min(limit, clock_now() + publish_time);
    while (clock_now() < quiet_from) {
        if (auto text = copied_text()) return {std::move(text)};
        pause_for(COPY_POLL_INTERVAL);
    }
    const bool read = wait_until_window_read_keys(limit);
    return {copied_text(), read};
}

// Undoes a copy the window publishes once it gets to the chord after we gave up.
void guard_against_late_copy(const SelectionUse& use) {
    spawn_blocking_job([use] {
        (void)wait_until_window_read_keys(clock_now() + LATE_COPY_LIMIT);
        pause_for(COPY_PUBLISH_TIME);
        give_back_if_taken(use);
    });
}
}  // namespace

std::expected<std::optional<std::string>, std::string> get_selected_text() {
    if (auto available = pasteboard_available(); !available) return std::unexpected(available.error());
    if (front_window_is_terminal()) return terminal_selection();
    // Emptied first, so that text still there afterwards can only come from the
    // copy; a pending restore of a paste is taken over, so it cannot land in between.
    auto use = begin_selection_use("", Selection::clipboard);
    std::vector<ChordRoute> routes = chord_routes(Chord::copy);
    const bool repeated = routes.size() == 1;
    if (repeated) routes.push_back(routes.front());

    std::optional<std::string> copied;
    const SteadyTime began = clock_now();
    const SteadyTime limit = began + COPY_LIMIT;
    for (std::size_t i = 0; i < routes.size() && !copied; ++i) {
        if (i > 0) log_line("[keyboard] Nothing copied within {}ms — copying again", ms_since(began));
        if (!post_chord_down(Chord::copy, routes[i])) {
            if (i > 0) break;
            if (use) give_back_now(*use);
            return std::unexpected(std::string(COPY_EVENT_FAILED));
        }
        pause_for(COPY_KEY_HOLD);
        (void)post_chord_up(Chord::copy);
        CopyWait wait = wait_for_copy(i > 0 && repeated ? REPEATED_COPY_PUBLISH_TIME : COPY_PUBLISH_TIME, limit);
        copied = std::move(wait.text);
        // A window that has not got to the chord yet would copy twice.
        if (!wait.window_read) break;
    }
    if (!use) return copied;
    if (copied) {
        give_back_now(*use);
    } else {
        give_back_and_keep(*use);
        guard_against_late_copy(*use);
    }
    return copied;
}
