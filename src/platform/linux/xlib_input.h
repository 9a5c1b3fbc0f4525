#pragma once
// The process's own Xlib connection for synthetic input (XTest), shared by
// the keystroke, permission and key-press implementations and used by one
// caller at a time.
#include <X11/Xlib.h>
#include <mutex>

class InputDisplay {
public:
    // Locks the connection, opening it on first use.
    InputDisplay();
    InputDisplay(const InputDisplay&) = delete;
    InputDisplay& operator=(const InputDisplay&) = delete;

    // Null when the X server cannot be reached.
    Display* get() const { return display_; }

private:
    std::unique_lock<std::mutex> lock_;
    Display* display_ = nullptr;
};

bool has_xtest(Display* display);

// Sends a release for every modifier key that is down (Shift, Control, Alt,
// Super, AltGr), so that a chord is not changed by keys the user still holds.
// Caps Lock is left alone: it is a toggle, not a held key.
void release_held_modifiers(Display* display);

// Presses (or releases) the key that produces `keysym`; false when no key
// does.
bool send_key(Display* display, unsigned long keysym, bool press);
