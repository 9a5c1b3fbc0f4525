#pragma once
// Scripting the fake clipboard. Reads are recorded as "pasteboard.read",
// writes as "pasteboard.write <text>"; those of the PRIMARY selection as
// "pasteboard.read primary" and "pasteboard.write primary <text>"; a swap as
// the read and then the write; a write only while the text is our own as
// "pasteboard.write-if-own <text>", whether it wrote or not, and one only once
// another application took it as "pasteboard.write-if-taken <text>"; a wait for a
// paste to be taken as "pasteboard.wait-taken" when it begins. The faults
// hold for both selections.
//
// Our own writes and swaps leave our own write on a selection; a text held
// by the test stands for another application's (its copy, an image), so a
// write only while our own does nothing after it.
#include <optional>
#include <string>

#include "platform/pasteboard.h"

struct FakePasteboardFaults {
    bool unavailable = false;   // "Clipboard not available"
    bool read_fails = false;    // "Clipboard could not be read"
    bool write_fails = false;   // "Clipboard could not be written"
};

// Empties the clipboard and PRIMARY (no text) and clears the faults.
void fake_pasteboard_reset();
void fake_pasteboard_set_faults(FakePasteboardFaults faults);

// What the clipboard holds; none stands for no text (an image, nothing).
// Holding a text is another application taking the selection: by default the
// one whose window has the focus.
void fake_pasteboard_hold(std::optional<std::string> text, Selection selection = Selection::clipboard,
                          bool by_focused_window = true);
std::optional<std::string> fake_pasteboard_text(Selection selection = Selection::clipboard);

// The focused application asks for the selection and is handed our write on
// it in full (recorded as "pasteboard.handed-out", or "pasteboard.handed-out
// primary"); nothing when the selection holds no write of ours. A wait for the
// hand-out looks every 5 ms on the clock in use, so a test on a virtual clock
// can hand out late from a timer it set.
void fake_pasteboard_hand_out(Selection selection = Selection::clipboard);
