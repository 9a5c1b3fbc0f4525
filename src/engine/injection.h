#pragma once
// Putting text into the focused application through the clipboard and a
// synthetic paste, reading its selection through a synthetic copy, and what
// happens when pastes keep failing.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/app_handle.h"

// Failed pastes in a row; a successful push-to-talk or Fn paste resets it.
inline std::atomic<std::uint32_t> INJECT_FAIL_COUNT{0};

enum class PasteFailure : std::uint8_t {
    no_permission,  // no synthetic input on this desktop (no XTest): the text is left on the clipboard
    clipboard,      // the clipboard could not be written: the text is nowhere
    keystroke,      // the chord could not be made: the text is left on the clipboard
    not_taken,      // the chord went out and no application asked for the text: left on the clipboard
};

struct PasteError {
    PasteFailure kind;
    std::string text;
};

// How long the focused application has to ask for the pasted text once the
// chord went out: less than the 800 ms after which the user's own text is
// back on the clipboard, and what an application asks for later is that.
inline constexpr std::chrono::milliseconds PASTE_TAKE_LIMIT{700};

// Pastes `text` into the focused window and returns once that window has been
// handed the whole text (so a key sent afterwards reaches it after the text).
// The clipboard's earlier text comes back 800 ms later, unless a newer paste
// or selection read has begun by then (the newest one gives the user's text
// back) or something else has been put on the clipboard since. A terminal
// emulator gets the text without the line breaks it ends in (a shell would
// run the line), through the PRIMARY selection as well, whose earlier text
// comes back the same way. Where the layout gives the chord two routes, the
// second goes out only once the window has read the first without asking
// for the text; to a window still busy with the first at the limit (the
// paste is not taken) it goes out once the window gets to the first, while
// that window has the focus and the clipboard holds this paste's text. Every
// failure but `clipboard` leaves the text on the clipboard for good, so the
// user can paste by hand.
std::expected<void, PasteError> inject_text(std::string_view text);

// Puts `text` on the clipboard to stay, for the user to paste by hand: no
// keystroke, and no earlier paste's restore comes over it.
std::expected<void, std::string> leave_on_clipboard(std::string_view text);

// Copies the focused application's selection and returns it, leaving the
// clipboard's text as it was; none when nothing was copied. Returns as soon
// as the copied text is on the clipboard. A window that has read the copy
// chord gets some 700 ms more to publish its copy (Emacs's cua-mode waits
// 200 ms for a second key, and under load reads the chord late) and one that
// is still busy up to 1.5 s; then the copy is sent once more (by the other
// route where the layout has two), so that an entry with nothing selected
// answers none after about a second.
// A copy published after that is undone: the user's text comes back. A
// terminal emulator is sent no keystroke: its selection is read from PRIMARY,
// and only while the terminal holds it.
std::expected<std::optional<std::string>, std::string> get_selected_text();

// Opens the desktop's settings for synthetic input; never fails.
void open_accessibility_settings();

// Reports a paste that failed: tells the pages which text could not be
// pasted, counts failures in a row and, at the third, points the user to the
// settings once.
void injection_failed(const AppHandle& handle, std::string_view text);
