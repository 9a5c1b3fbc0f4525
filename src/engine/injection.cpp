#include "engine/injection.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "core/clock.h"
#include "core/events.h"
#include "core/runtime.h"
#include "core/log.h"
#include "engine/app_context.h"
#include "engine/clipboard_restore.h"
#include "platform/keystrokes.h"
#include "platform/pasteboard.h"
#include "platform/permissions.h"
#include "platform/settings_panes.h"
#include "shell/conflicts.h"

namespace {
using std::chrono::milliseconds;

// The clipboard write must have settled before the paste asks for it.
constexpr milliseconds CLIPBOARD_SETTLE_TIME{40};
constexpr milliseconds PASTE_KEY_HOLD{10};
constexpr milliseconds COPY_KEY_HOLD{20};
// How long the front application gets to put its selection on the clipboard
// after each copy keystroke, and how often the clipboard is looked at
// meanwhile: the text is taken as soon as it is there. LibreOffice Writer
// takes up to about 170 ms, and its GTK front end now and then drops a copy
// altogether (it empties the clipboard we had just taken, or leaves it
// alone) but answers the next one: a second keystroke is sent when the first
// brought nothing.
constexpr milliseconds COPY_ANSWER_LIMIT{300};
constexpr milliseconds COPY_POLL_INTERVAL{10};
constexpr int COPY_ATTEMPTS = 2;
// The target may ask for the pasted text well after the keystroke; restoring
// sooner would paste the old text.
constexpr milliseconds CLIPBOARD_RESTORE_DELAY{800};

constexpr std::uint32_t FAILURES_BEFORE_HINT = 3;

constexpr const char* NO_PERMISSION_AT_START =
    "Accessibility permission required. Quendrava needs permission to paste text into apps. Please enable it "
    "in the System Settings window that just opened.";
constexpr const char* PERMISSION_LOST =
    "Accessibility permission required. Please enable Quendrava in System Settings → Privacy & Security → "
    "Accessibility, then try again.";

// What a terminal emulator has selected: it owns the PRIMARY selection from
// the moment text is selected in it, so nothing needs to be sent to it (its
// copy chord would be Ctrl+Shift+C, which xterm turns into an interrupt).
std::expected<std::optional<std::string>, std::string> terminal_selection() {
    auto selected = pasteboard_read_text(Selection::primary);
    if (!selected) return std::unexpected(selected.error());
    if (!*selected || (*selected)->empty()) return std::nullopt;
    return **selected;
}

std::string_view without_final_line_breaks(std::string_view text) {
    auto last = text.find_last_not_of("\r\n");
    return text.substr(0, last == std::string_view::npos ? 0 : last + 1);
}

// The text another application has put on the clipboard since we emptied
// it; none while it holds our empty text or nothing at all.
std::optional<std::string> copied_text() {
    auto copied = pasteboard_read_text();
    if (!copied || !*copied || (*copied)->empty()) return std::nullopt;
    return **copied;
}

// Sends the copy keystroke and waits up to COPY_ANSWER_LIMIT for its text.
std::expected<std::optional<std::string>, std::string> copy_and_wait() {
    if (!post_chord_down(Chord::copy)) return std::unexpected(std::string("CGEvent: Failed to create copy event"));
    pause_for(COPY_KEY_HOLD);
    (void)post_chord_up(Chord::copy);
    const auto limit = clock_now() + COPY_ANSWER_LIMIT;
    while (true) {
        if (auto text = copied_text()) return text;
        if (clock_now() >= limit) return std::nullopt;
        pause_for(COPY_POLL_INTERVAL);
    }
}

void forgive_all(const std::vector<SelectionUse>& uses) {
    for (const auto& use : uses) forgive(use);
}

// Gives the user's texts back, unless something else has been put on the
// selection since.
void give_back_all_if_untouched(const std::vector<SelectionUse>& uses) {
    for (const auto& use : uses) give_back_if_untouched(use);
}
}  // namespace

std::expected<void, PasteError> inject_text(std::string_view text) {
    log_line("[keyboard] inject_text called, len={}", text.size());

    if (!accessibility_trusted()) {
        log_line("[keyboard] AXIsProcessTrusted() = false — opening settings");
        open_accessibility_settings();
        (void)put_for_good(text, Selection::clipboard);  // so the user can paste by hand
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
        if (!primary_use) return failed(PasteFailure::clipboard, primary_use.error());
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
    const Chord paste = terminal ? Chord::terminal_paste : Chord::paste;
    if (!post_chord_down(paste)) return failed(PasteFailure::keystroke, "CGEvent: Failed to create key-down event");
    pause_for(PASTE_KEY_HOLD);
    (void)post_chord_up(paste);
    const auto sent_at = clock_now();
    log_line("[keyboard] CGEvent Cmd+V sent (AXIsProcessTrusted=true)");

    // Only the application's request shows that the text arrived.
    if (!pasteboard_wait_taken(mark, sent_at + PASTE_TAKE_LIMIT)) {
        return failed(PasteFailure::not_taken, "The focused window did not take the pasted text");
    }
    log_line("[keyboard] Paste simulated successfully");
    const auto restore_in = CLIPBOARD_RESTORE_DELAY - std::chrono::duration_cast<milliseconds>(clock_now() - sent_at);
    spawn_after(std::max(restore_in, milliseconds{0}), [uses] { give_back_all_if_untouched(uses); });
    return {};
}

std::expected<std::optional<std::string>, std::string> get_selected_text() {
    if (auto available = pasteboard_available(); !available) return std::unexpected(available.error());
    if (front_window_is_terminal()) return terminal_selection();
    // Emptied first, so that text still there afterwards can only come from the
    // copy; a pending restore of a paste is taken over, so it cannot land in between.
    auto use = begin_selection_use("", Selection::clipboard);
    const auto give_back = [&use] {
        if (use) give_back_now(*use);
    };

    std::expected<std::optional<std::string>, std::string> selection = std::nullopt;
    for (int attempt = 0; attempt < COPY_ATTEMPTS && selection && !*selection; ++attempt) {
        if (attempt > 0) log_line("[keyboard] Nothing copied within {}ms — copying again", COPY_ANSWER_LIMIT.count());
        selection = copy_and_wait();
    }
    give_back();
    return selection;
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
