#pragma once
// Scripting the fake keystrokes. Posted halves are recorded as
// "keys.down paste", "keys.up copy" and so on; halves that cannot be made are
// recorded with " failed" appended.
#include <functional>
#include "platform/keystrokes.h"

struct FakeChordFaults {
    bool down_fails = false;
    bool up_fails = false;
};

// Every chord can be made again and nothing reacts to it.
void fake_keystrokes_reset();
void fake_keystrokes_set_faults(Chord chord, FakeChordFaults faults);

// Stands in for the focused application: runs when a chord's key-down is
// posted (a copy puts the selection on the clipboard, for example).
void fake_keystrokes_on_chord(std::function<void(Chord)> reaction);
