#include "platform/keystrokes.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <vector>

#include "core/clock.h"
#include "platform/linux/focused_window_ping.h"
#include "platform/linux/keyboard_map.h"
#include "platform/linux/physical_keys.h"
#include "platform/linux/xlib_input.h"

// The letter route presses the keys that make the chord's keysyms in the
// active group. Where no key makes the letter (a layout without Latin
// letters: ru, gr, il), an unmapped key is lent the letter for the chord:
// Firefox reads Ctrl and the key at V's place as Ctrl plus a Cyrillic letter
// and does not paste then. Chromium does the opposite: it pastes for the key
// at V's place and not for a lent key, which is what the place route presses.

namespace {
using namespace std::chrono_literals;

// An application reads a key with the mapping the server has when it reads
// the key, not when the key was sent: the lent letter stays until the
// focused window has read the chord's keys. A window that has not done so
// within this time is taken for hung.
constexpr auto READ_LIMIT = 1000ms;
// For a window that cannot be asked: applications read their keys within
// about ten milliseconds of the keystroke.
constexpr auto UNASKED_READ_TIME = 50ms;

struct ChordKeys {
    KeySym modifier;
    unsigned int modifier_mask;
    KeySym key;              // made while the modifier is held
    const char* place;       // where the key is on a US keyboard; none for a key every layout has
};

ChordKeys keys_of(Chord chord) {
    switch (chord) {
        case Chord::paste: return {XK_Control_L, ControlMask, XK_v, "KeyV"};
        case Chord::copy: return {XK_Control_L, ControlMask, XK_c, "KeyC"};
        case Chord::terminal_paste: return {XK_Shift_L, ShiftMask, XK_Insert, nullptr};
    }
    return {};
}

// Keysyms below 0x100 are Latin-1: an application reads such a letter as
// itself, as another shortcut (on Dvorak the key at V's place makes "k").
bool makes_letter_of_another_script(KeySym made) { return made > 0xff; }

// The key at the chord letter's place, when it makes a letter of another script.
std::optional<KeyCode> place_key(const ActiveLayout& layout, const ChordKeys& keys) {
    if (!keys.place) return std::nullopt;
    auto key = keycode_at(keys.place);
    if (!key || !makes_letter_of_another_script(layout.made_by(*key, 0))) return std::nullopt;
    return key;
}

struct HeldChord {
    Chord chord;
    KeyCode modifier;
    KeyCode key;
    bool lent;  // the key was unmapped and makes the chord's letter until it is taken back
};

// Chords pressed and not yet released; guarded by the input connection's lock.
std::vector<HeldChord> HELD;

std::optional<HeldChord> take_held(Chord chord) {
    auto found = std::find_if(HELD.begin(), HELD.end(), [chord](const HeldChord& held) { return held.chord == chord; });
    if (found == HELD.end()) return std::nullopt;
    HeldChord held = *found;
    HELD.erase(found);
    return held;
}

// The keys for the chord by `route` in the layout as it is now, lending an
// unmapped key where no key makes the chord's letter; none when the chord
// cannot be made that way.
std::optional<HeldChord> chord_keys_now(Display* display, Chord chord, ChordRoute route) {
    const ChordKeys keys = keys_of(chord);
    const ActiveLayout layout(display);
    auto modifier = layout.key_making(keys.modifier, 0);
    if (!modifier) return std::nullopt;
    if (route == ChordRoute::place) {
        auto key = place_key(layout, keys);
        if (!key) return std::nullopt;
        return HeldChord{chord, *modifier, *key, false};
    }
    if (auto key = layout.key_making(keys.key, keys.modifier_mask)) return HeldChord{chord, *modifier, *key, false};
    auto unmapped = layout.unmapped_key();
    if (!unmapped) return std::nullopt;
    lend_key(display, *unmapped, keys.key);
    return HeldChord{chord, *modifier, *unmapped, true};
}

void wait_until_read() {
    if (ping_focused_window(READ_LIMIT) == PingAnswer::cannot_ask) pause_for(UNASKED_READ_TIME);
}
}  // namespace

// The place first: it changes no mapping, and Chromium (and what is built on
// it) takes only the place, and missed it when it came right after a lent key
// (its keymap reloads after each change). GTK, Firefox and Emacs under ru take
// only the letter; under us,ru GTK and Firefox take both and ask for the text
// before the second route could go out (bench/paste_routes.cpp).
std::vector<ChordRoute> chord_routes(Chord chord) {
    InputDisplay input;
    Display* display = input.get();
    if (!has_xtest(display)) return {};
    release_held_keys(display);
    const ChordKeys keys = keys_of(chord);
    const ActiveLayout layout(display);
    std::vector<ChordRoute> routes;
    if (!layout.key_making(keys.modifier, 0)) return routes;
    if (place_key(layout, keys)) routes.push_back(ChordRoute::place);
    if (layout.key_making(keys.key, keys.modifier_mask) || layout.unmapped_key()) routes.push_back(ChordRoute::letter);
    return routes;
}

KeysRead wait_until_keys_read(std::chrono::milliseconds limit) {
    switch (ping_focused_window(limit)) {
        case PingAnswer::answered: return KeysRead::read;
        case PingAnswer::no_answer: return KeysRead::not_read;
        case PingAnswer::cannot_ask: return KeysRead::cannot_tell;
    }
    return KeysRead::cannot_tell;
}

// XTest refuses a key event only when the server lacks the extension, which
// has_xtest has ruled out: once the keys are known, the chord can be sent.
bool post_chord_down(Chord chord, ChordRoute route) {
    InputDisplay input;
    Display* display = input.get();
    if (!has_xtest(display)) return false;
    // Before the layout is read: a group key still held would change the active group.
    release_held_keys(display);
    auto held = chord_keys_now(display, chord, route);
    if (held) {
        XTestFakeKeyEvent(display, held->modifier, True, CurrentTime);
        XTestFakeKeyEvent(display, held->key, True, CurrentTime);
        HELD.push_back(*held);
    }
    XSync(display, False);
    return held.has_value();
}

bool post_chord_up(Chord chord) {
    std::optional<HeldChord> held;
    {
        InputDisplay input;
        Display* display = input.get();
        held = take_held(chord);
        if (!held) return false;
        XTestFakeKeyEvent(display, held->key, False, CurrentTime);
        XTestFakeKeyEvent(display, held->modifier, False, CurrentTime);
        XSync(display, False);
        if (!held->lent) return true;
    }
    // Other chords may go meanwhile: the lent key is mapped, so none borrows it.
    wait_until_read();
    InputDisplay input;
    take_back_key(input.get(), held->key);
    XSync(input.get(), False);
    return true;
}
