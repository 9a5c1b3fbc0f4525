#include "platform/keystrokes.h"

#include <X11/keysym.h>

#include <array>
#include <string_view>

#include "platform/linux/xlib_input.h"

namespace {
struct ChordKey {
    unsigned long keysym;
    std::string_view code;  // the key's place, for a layout in which no key makes the keysym
};

using ChordKeys = std::array<ChordKey, 2>;  // the modifier, then the key

ChordKeys keys_of(Chord chord) {
    switch (chord) {
        case Chord::paste: return {{{XK_Control_L, "ControlLeft"}, {XK_v, "KeyV"}}};
        case Chord::copy: return {{{XK_Control_L, "ControlLeft"}, {XK_c, "KeyC"}}};
        case Chord::terminal_paste: return {{{XK_Shift_L, "ShiftLeft"}, {XK_Insert, "Insert"}}};
    }
    return {};
}
}  // namespace

bool post_chord_down(Chord chord) {
    InputDisplay input;
    Display* display = input.get();
    if (!has_xtest(display)) return false;
    release_held_keys(display);
    for (const ChordKey& key : keys_of(chord)) {
        if (!send_key(display, key.keysym, key.code, true)) {
            XSync(display, False);
            return false;
        }
    }
    XSync(display, False);
    return true;
}

bool post_chord_up(Chord chord) {
    InputDisplay input;
    Display* display = input.get();
    if (!has_xtest(display)) return false;
    ChordKeys keys = keys_of(chord);
    bool sent = send_key(display, keys[1].keysym, keys[1].code, false);
    sent = send_key(display, keys[0].keysym, keys[0].code, false) && sent;
    XSync(display, False);
    return sent;
}
