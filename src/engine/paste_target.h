#pragma once
// The window a dictation's text goes to. It is saved when the user presses the
// keys, before anything reads it: the window in front then, or, when that is
// one of Quendrava's own, the other program's window the user was working in
// before ours came to the front. Before the paste it is brought back; a window
// that is gone by then, or that will not take the focus, gets nothing, and
// no other window gets the text in its place.
#include <cstdint>
#include <string>

#include "core/app_handle.h"

struct PasteTarget {
    std::uint64_t window = 0;  // 0: there is none
    std::string identifier;    // its program's window class
};

// The target of a dictation starting now. Asks the window manager: blocks for
// a round trip.
PasteTarget target_for_dictation(const AppHandle& app);

// The window in front itself, ours included: command mode reads the
// selection there and puts the result back there.
PasteTarget window_in_front();

enum class TargetReady {
    focused,      // it has the keyboard focus now
    gone,         // it was closed
    not_focused,  // it is there, but the window manager did not give it the focus
    none,         // there never was one
};

// Brings `target` to the front, unless it has the focus already, and waits
// for the focus to arrive: at least 80 ms after asking (the window manager
// moves the focus, then the application reads it), at most half a second.
// Blocks.
TargetReady bring_back(const PasteTarget& target);
