#pragma once
// Synthetic key chords sent to whatever window has the keyboard focus. Each
// half is posted separately because the pause between them belongs to the
// caller. A false answer means the event could not be made.

enum class Chord {
    paste,           // Ctrl+V
    copy,            // Ctrl+C
    terminal_paste,  // Shift+Insert: pastes the PRIMARY selection in terminal emulators
};

// Lets go of every modifier the user still holds (a held Shift would turn the
// paste into Ctrl+Shift+V), then presses the chord.
[[nodiscard]] bool post_chord_down(Chord chord);

// Releases the chord's keys.
[[nodiscard]] bool post_chord_up(Chord chord);
