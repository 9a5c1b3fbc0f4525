#include "platform/keystrokes.h"

#include <X11/keysym.h>

#include "platform/linux/xlib_input.h"

namespace {
unsigned long letter_of(Chord chord) { return chord == Chord::paste ? XK_v : XK_c; }
}  // namespace

bool post_chord_down(Chord chord) {
    InputDisplay input;
    Display* display = input.get();
    if (!has_xtest(display)) return false;
    if (XKeysymToKeycode(display, XK_Control_L) == 0 || XKeysymToKeycode(display, letter_of(chord)) == 0) {
        return false;
    }
    release_held_keys(display);
    send_key(display, XK_Control_L, true);
    send_key(display, letter_of(chord), true);
    XSync(display, False);
    return true;
}

bool post_chord_up(Chord chord) {
    InputDisplay input;
    Display* display = input.get();
    if (!has_xtest(display)) return false;
    bool sent = send_key(display, letter_of(chord), false);
    sent = send_key(display, XK_Control_L, false) && sent;
    XSync(display, False);
    return sent;
}
