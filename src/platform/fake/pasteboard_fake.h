#pragma once
// Scripting the fake clipboard. Reads are recorded as "pasteboard.read",
// writes as "pasteboard.write <text>".
#include <optional>
#include <string>

struct FakePasteboardFaults {
    bool unavailable = false;   // "Clipboard not available"
    bool read_fails = false;    // "Clipboard could not be read"
    bool write_fails = false;   // "Clipboard could not be written"
};

// Empties the clipboard (no text) and clears the faults.
void fake_pasteboard_reset();
void fake_pasteboard_set_faults(FakePasteboardFaults faults);

// What the clipboard holds; none stands for no text (an image, nothing).
void fake_pasteboard_hold(std::optional<std::string> text);
std::optional<std::string> fake_pasteboard_text();
