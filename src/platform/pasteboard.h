#pragma once
// The system clipboard, as plain text, and X11's PRIMARY selection (the text
// selected last, which terminal emulators paste with Shift+Insert). Any
// thread may call these; the Linux implementation does the work on the GTK
// main thread and waits for it.
#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

enum class Selection { clipboard, primary };

// Succeeds when the clipboard can be used at all; the error says why not.
std::expected<void, std::string> pasteboard_available();

// The clipboard's text; none when it holds no text (an image, files, nothing).
std::expected<std::optional<std::string>, std::string> pasteboard_read_text(
    Selection selection = Selection::clipboard);

// Replaces whatever the clipboard holds by `text` alone.
std::expected<void, std::string> pasteboard_write_text(std::string_view text,
                                                       Selection selection = Selection::clipboard);

// What a swap found on the clipboard before it put the new text there.
struct SwappedOut {
    std::optional<std::string> text;  // none when it held no text or could not be read
    bool own_write = false;           // it still held what our own last write had put there
};

// Puts `text` on the clipboard in place of what it held, and gives back what
// it held, in one trip to the thread that owns the clipboard. Fails as
// pasteboard_available or pasteboard_write_text would; nothing is read then
// from a clipboard that is not available.
std::expected<SwappedOut, std::string> pasteboard_swap_text(std::string_view text,
                                                           Selection selection = Selection::clipboard);

// Puts `text` on the clipboard only while it still holds what our own last
// write put there; once something else has been put there since (a copy in
// another application, or in this program's own pages), leaves it alone.
// True when it wrote.
std::expected<bool, std::string> pasteboard_write_text_if_own(std::string_view text,
                                                              Selection selection = Selection::clipboard);

// Puts `text` on the clipboard only once something else has replaced what
// our own last write put there (an application's copy, even of nothing);
// leaves our write alone. True when it wrote.
std::expected<bool, std::string> pasteboard_write_text_if_taken(std::string_view text,
                                                                Selection selection = Selection::clipboard);

// Whether the selection is held by the application whose window has the
// keyboard focus (its owner and that window belong to one client).
bool pasteboard_held_by_focused_window(Selection selection);

// Taken just before a paste keystroke: which of our writes the pasted
// selections held, and how many requests for our writes had come in by then.
// A wait on it counts only the requests that came after it: a clipboard
// manager copies our text the moment we write it, long before the keystroke.
struct HandOutMark {
    std::uint64_t held[2] = {0, 0};  // our write on the clipboard and on PRIMARY; 0: none, or not pasted
    std::uint64_t requests = 0;
};
HandOutMark pasteboard_hand_out_mark(std::span<const Selection> pasted);

// Whether the pasted selections still hold the writes `mark` saw: false once
// anything has been put on one of them since (a newer write of ours, or
// another application's copy), or when the clipboard cannot be asked.
bool pasteboard_still_holds(const HandOutMark& mark);

// Blocks the calling thread (never the main thread) until another
// application that asked after `mark` has been handed one of the writes the
// mark saw, in full, or until `deadline`. True when it was. Handed means our
// answer is at the display server, and so is every piece of a text large
// enough to go in pieces: a key event made afterwards reaches that
// application after the text.
bool pasteboard_wait_taken(const HandOutMark& mark, std::chrono::steady_clock::time_point deadline);
