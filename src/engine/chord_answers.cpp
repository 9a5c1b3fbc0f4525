#include "engine/chord_answers.h"

#include <algorithm>
#include <chrono>

#include "platform/keystrokes.h"

namespace {
using std::chrono::milliseconds;

// Applications read their keys within about ten milliseconds of the keystroke.
constexpr milliseconds UNASKED_READ_TIME{50};
// From the window's answer to its request having been answered by our
// clipboard's thread. GTK applications ask before they answer; Firefox asks
// from its content process, measured up to 105 ms after its answer under load
// (bench/paste_routes.cpp).
constexpr milliseconds REQUEST_GRACE{120};

milliseconds left_until(SteadyTime limit) {
    return std::max(milliseconds{0}, std::chrono::ceil<milliseconds>(limit - clock_now()));
}
}  // namespace

bool wait_until_window_read_keys(SteadyTime limit) {
    switch (wait_until_keys_read(left_until(limit))) {
        case KeysRead::read: return true;
        case KeysRead::not_read: return false;
        case KeysRead::cannot_tell: break;
    }
    pause_until(std::min(limit, clock_now() + UNASKED_READ_TIME));
    return true;
}

ChordAnswer answer_to_chord(const HandOutMark& mark, SteadyTime limit) {
    if (!wait_until_window_read_keys(limit)) return pasteboard_wait_taken(mark, clock_now()) ? ChordAnswer::taken : ChordAnswer::busy;
    return pasteboard_wait_taken(mark, clock_now() + REQUEST_GRACE) ? ChordAnswer::taken : ChordAnswer::not_asked;
}
