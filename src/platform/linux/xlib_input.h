#pragma once
// The process's own Xlib connection for synthetic input (XTest), shared by
// the keystroke, permission and key-press implementations and used by one
// caller at a time.
#include <X11/Xlib.h>
#include <mutex>
#include <string_view>

class InputDisplay {
public:
    // Locks the connection, opening it on first use.
    InputDisplay();
    InputDisplay(const InputDisplay&) = delete;
    InputDisplay& operator=(const InputDisplay&) = delete;

    // Null when the X server cannot be reached.
    Display* get() const { return display_; }

private:
    void discard_events();

    std::unique_lock<std::mutex> lock_;
    Display* display_ = nullptr;
};

bool has_xtest(Display* display);

// Sends a release for every key that is down, so that a chord is not changed
// by keys the user still holds. Modifiers would change the chord; the key of a
// global shortcut keeps its passive grab active while held, and the chord would
// go to the grabbing client instead of the focused window. Caps Lock is left
// alone: it is a toggle, not a held key.
void release_held_keys(Display* display);

// Presses (or releases) the key that makes `keysym` in the current layout,
// or, where none does, the key at the place of `code` (a W3C key code such
// as "Enter"). False when neither is there.
bool send_key(Display* display, unsigned long keysym, std::string_view code, bool press);
