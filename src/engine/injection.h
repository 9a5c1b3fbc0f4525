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
#include "platform/pasteboard.h"

// Failed pastes in a row; a successful push-to-talk or Fn paste resets it.
inline std::atomic<std::uint32_t> INJECT_FAIL_COUNT{0};

// A paste whose keystroke went out, for keys that must come after its text.
struct SentPaste {
    HandOutMark mark;                               // taken just before the keystroke
    std::chrono::steady_clock::time_point sent_at;  // once the keystroke was released
};

// Pastes `text` into the focused application and puts the clipboard's
// earlier text back 800 ms later, unless a newer paste or selection read has
// begun by then (the newest one gives the user's text back) or something else
// has been put on the clipboard since. A terminal emulator gets the text
// without the line breaks it ends in (a shell would run the line), through
// the PRIMARY selection as well, whose earlier text comes back the same way.
// Blocks its caller for at least 50 ms once the keystroke is reached. Every
// failure after the clipboard was written leaves the text on it, so the user
// can paste by hand.
std::expected<SentPaste, std::string> inject_text(std::string_view text);

// How long a key that must follow a paste waits for the focused application
// to take the text: less than the 800 ms after which the user's own text is
// back on the clipboard, and what an application asks for later is that.
inline constexpr std::chrono::milliseconds PASTE_TAKE_LIMIT{700};

// Blocks until the focused application has been handed the text of `paste`
// (a key sent after that reaches it after the text); false once
// PASTE_TAKE_LIMIT has passed since the keystroke without that.
bool wait_until_paste_taken(const SentPaste& paste);

// Puts `text` on the clipboard to stay, for the user to paste by hand: no
// keystroke, and no earlier paste's restore comes over it.
std::expected<void, std::string> leave_on_clipboard(std::string_view text);

// Copies the focused application's selection and returns it, leaving the
// clipboard's text as it was; none when nothing was copied. Returns as soon
// as the copied text is on the clipboard; when none comes, the copy is sent
// once more, so that the caller is blocked for about 650 ms before none. A
// terminal emulator is sent no keystroke: its selection is read from PRIMARY.
std::expected<std::optional<std::string>, std::string> get_selected_text();

// Opens the desktop's settings for synthetic input; never fails.
void open_accessibility_settings();

// Reports a paste that failed: tells the pages which text could not be
// pasted, counts failures in a row and, at the third, points the user to the
// settings once.
void injection_failed(const AppHandle& handle, std::string_view text);
