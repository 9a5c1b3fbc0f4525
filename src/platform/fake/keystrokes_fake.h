#pragma once
// Scripting the fake keystrokes. Posted halves are recorded as
// "keys.down paste", "keys.up copy" and so on, a chord by the key's place as
// "keys.down paste by place"; halves that cannot be made are recorded with
// " failed" appended. A wait for the focused window to read its keys is
// recorded as "keys.read?".
#include <chrono>
#include <functional>
#include <vector>

#include "core/clock.h"
#include "platform/keystrokes.h"

struct FakeChordFaults {
    bool down_fails = false;
    bool up_fails = false;
};

// Every chord can be made again by its letter only, the focused window reads
// its keys at once and takes a paste by the letter at once, and nothing else
// reacts to a chord.
void fake_keystrokes_reset();
void fake_keystrokes_set_faults(Chord chord, FakeChordFaults faults);

// The routes every chord can take (the layout in use).
void fake_keystrokes_set_routes(std::vector<ChordRoute> routes);

// How the focused application answers a paste chord (Chord::paste, or
// Chord::terminal_paste for PRIMARY): it asks for the text (see
// fake_pasteboard_hand_out) when the chord came by one of `takes`, `asks_after`
// later on the clock in use (a delay needs a virtual clock: its timer asks).
struct FakePasteTaking {
    std::vector<ChordRoute> takes{ChordRoute::letter};
    std::chrono::milliseconds asks_after{0};
};
void fake_keystrokes_paste_taking(FakePasteTaking taking);

// What the wait for the focused window to read its keys answers.
void fake_keystrokes_keys_read(KeysRead answer);

// The focused window reads nothing until `until` on the clock in use: a wait
// for it to read its keys ends then (or at its limit, answering not_read),
// and it asks for a paste's text only then.
void fake_keystrokes_busy_until(SteadyTime until);

// Stands in for the focused application: runs when a chord's key-down is
// posted (a copy puts the selection on the clipboard, a paste asks for the
// text, for example), whatever its route, or with the route it came by.
void fake_keystrokes_on_chord(std::function<void(Chord)> reaction);
void fake_keystrokes_on_chord_route(std::function<void(Chord, ChordRoute)> reaction);
