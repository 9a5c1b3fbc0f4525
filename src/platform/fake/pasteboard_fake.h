#pragma once
// Scripting the fake clipboard. Reads are recorded as "pasteboard.read",
// writes as "pasteboard.write <text>"; those of the PRIMARY selection as
// "pasteboard.read primary" and "pasteboard.write primary <text>"; a swap as
// the read and then the write. The faults hold for both.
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
void fake_pasteboard_hold(std::optional<std::string> text, Selection selection = Selection::clipboard);
std::optional<std::string> fake_pasteboard_text(Selection selection = Selection::clipboard);
