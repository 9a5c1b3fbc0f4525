#include "engine/injection.h"

#include <chrono>
#include <system_error>
#include <thread>

#include "core/events.h"
#include "core/log.h"
#include "core/state.h"
#include "engine/app_context.h"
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
// How long the front application gets to put its selection on the clipboard.
constexpr milliseconds COPY_ANSWER_TIME{150};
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

// A read error is treated like a clipboard without text.
std::optional<std::string> saved_clipboard_text(Selection selection = Selection::clipboard) {
    auto text = pasteboard_read_text(selection);
    return text ? *text : std::nullopt;
}

// What a terminal emulator has selected: it owns the PRIMARY selection from
// the moment text is selected in it, so nothing needs to be sent to it (its
// copy chord would be Ctrl+Shift+C, which xterm turns into an interrupt).
std::expected<std::optional<std::string>, std::string> terminal_selection() {
    auto selected = pasteboard_read_text(Selection::primary);
    if (!selected) return std::unexpected(selected.error());
    if (!*selected || (*selected)->empty()) return std::nullopt;
    return **selected;
}
}  // namespace

std::expected<void, std::string> inject_text(std::string_view text) {
    log_line("[keyboard] inject_text called, len={}", text.size());

    if (!accessibility_trusted()) {
        log_line("[keyboard] AXIsProcessTrusted() = false — opening settings");
        open_accessibility_settings();
        (void)pasteboard_write_text(text);  // so the user can paste by hand
        return std::unexpected(std::string(NO_PERMISSION_AT_START));
    }

    // The saved text, or none: a read error counts as no text.
    auto saved = pasteboard_swap_text(text);
    if (!saved) return std::unexpected(saved.error());
    // The settle time runs from the write: the terminal check below happens within it.
    const auto settled = std::chrono::steady_clock::now() + CLIPBOARD_SETTLE_TIME;
    log_line("[keyboard] Text set on clipboard");

    // Terminal emulators paste with their own chord; Shift+Insert, which
    // pastes the PRIMARY selection, is the one they all share (xterm turns
    // Ctrl+Shift+V into a literal ^V).
    const bool terminal = front_window_is_terminal();
    std::optional<std::string> saved_primary;
    if (terminal) {
        auto swapped = pasteboard_swap_text(text, Selection::primary);
        if (!swapped) return std::unexpected(swapped.error());
        saved_primary = std::move(*swapped);
    }

    std::this_thread::sleep_until(settled);

    if (!accessibility_trusted()) {
        open_accessibility_settings();
        return std::unexpected(std::string(PERMISSION_LOST));
    }

    const Chord paste = terminal ? Chord::terminal_paste : Chord::paste;
    if (!post_chord_down(paste)) return std::unexpected(std::string("CGEvent: Failed to create key-down event"));
    std::this_thread::sleep_for(PASTE_KEY_HOLD);
    (void)post_chord_up(paste);

    log_line("[keyboard] CGEvent Cmd+V sent (AXIsProcessTrusted=true)");
    log_line("[keyboard] Paste simulated successfully");

    if (*saved || saved_primary) {
        try {
            std::thread(restore_clipboard_thread, std::move(*saved), std::move(saved_primary)).detach();
        } catch (const std::system_error&) {
            // The paste has been sent; the pasted text simply stays on the clipboard.
        }
    }
    return {};
}

void restore_clipboard_thread(std::optional<std::string> saved, std::optional<std::string> saved_primary) {
    std::this_thread::sleep_for(CLIPBOARD_RESTORE_DELAY);
    if (saved) (void)pasteboard_write_text(*saved);
    if (saved_primary) (void)pasteboard_write_text(*saved_primary, Selection::primary);
}

std::expected<std::optional<std::string>, std::string> get_selected_text() {
    if (auto available = pasteboard_available(); !available) return std::unexpected(available.error());
    if (front_window_is_terminal()) return terminal_selection();
    std::optional<std::string> saved = saved_clipboard_text();
    // Emptied first, so that text still there afterwards can only come from the copy.
    (void)pasteboard_write_text("");

    if (!post_chord_down(Chord::copy)) {
        if (saved) (void)pasteboard_write_text(*saved);
        return std::unexpected(std::string("CGEvent: Failed to create copy event"));
    }
    std::this_thread::sleep_for(COPY_KEY_HOLD);
    (void)post_chord_up(Chord::copy);
    std::this_thread::sleep_for(COPY_ANSWER_TIME);

    std::optional<std::string> selection;
    if (auto copied = pasteboard_read_text(); copied && *copied && !(*copied)->empty()) selection = **copied;

    if (saved) (void)pasteboard_write_text(*saved);
    return selection;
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
