#pragma once
// What the focused window made of a chord: X hands a client its events in
// order, so once it has answered a ping sent after the chord, it has read the
// chord, and whatever it asked for while handling it is on its way to us.
#include <cstdint>

#include "core/clock.h"
#include "platform/pasteboard.h"

// Waits until the focused window has read the keys sent to it so far, or
// until `limit`; a window that cannot be asked is given the time applications
// take to read their keys. False when it was still busy at `limit`.
bool wait_until_window_read_keys(SteadyTime limit);

enum class ChordAnswer : std::uint8_t {
    taken,      // the window asked for the text after `mark`
    not_asked,  // it read the chord and asked for nothing
    busy,       // it had not read the chord by the limit
};

// Waits until the focused window has read the paste chord sent last, then a
// short grace for a request it made on the way (Firefox and Chromium ask from
// another process of theirs, after their window answered).
ChordAnswer answer_to_chord(const HandOutMark& mark, SteadyTime limit);
