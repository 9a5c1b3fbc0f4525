#pragma once
// Synthetic key chords sent to whatever window has the keyboard focus. Each
// half is posted separately because the pause between them belongs to the
// caller. A false answer means the event could not be made.
#include <chrono>
#include <cstdint>
#include <vector>

enum class Chord {
    paste,           // Ctrl+V
    copy,            // Ctrl+C
    terminal_paste,  // Shift+Insert: pastes the PRIMARY selection in terminal emulators
};

// Applications find a chord's letter in one of two ways: by the letter the
// pressed key makes in the active group, or by the key's place (the key at V's
// place on a US keyboard). Where that key makes a letter of another script
// (ru, gr, il, us,ru on its ru group) the two differ and neither reaches every
// application.
enum class ChordRoute : std::uint8_t {
    letter,  // a key that makes the chord's letter in the active group, lent one if none does
    place,   // the key at the letter's place, which makes a letter of another script
};

// The routes the chord can take under the layout as it is now, in the order
// to try them; empty when it cannot be made at all.
std::vector<ChordRoute> chord_routes(Chord chord);

// Lets go of every modifier the user still holds (a held Shift would turn the
// paste into Ctrl+Shift+V), then presses the chord.
[[nodiscard]] bool post_chord_down(Chord chord, ChordRoute route);

// Releases the chord's keys.
[[nodiscard]] bool post_chord_up(Chord chord);

enum class KeysRead : std::uint8_t {
    read,         // the focused window has read every key sent so far
    not_read,     // it has not within the limit: it is busy or hung
    cannot_tell,  // no window has the focus, or it cannot be asked
};

// Waits up to `limit` until the focused window has read the keys sent to it
// so far.
KeysRead wait_until_keys_read(std::chrono::milliseconds limit);
