#pragma once
// The keyboard mapping as the focused application reads a key now: what each
// key makes in the active group, and the keys that make nothing, which a
// chord may borrow for a keysym that no key of the layout makes.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <optional>

class ActiveLayout {
public:
    // Asks the server for the mapping and the active group.
    explicit ActiveLayout(Display* display);
    ~ActiveLayout();
    ActiveLayout(const ActiveLayout&) = delete;
    ActiveLayout& operator=(const ActiveLayout&) = delete;

    // The key that makes `keysym` in the active group while `modifiers` are
    // held; none when no key does. A key that makes it only in a group that is
    // not active does not count: the application reads that key in the
    // active group.
    std::optional<KeyCode> key_making(KeySym keysym, unsigned int modifiers) const;

    // What `key` makes in the active group while `modifiers` are held;
    // NoSymbol when it makes nothing.
    KeySym made_by(KeyCode key, unsigned int modifiers) const;

    // A key that makes nothing in any group and is no modifier, from the top
    // of the range down; none when every key is mapped.
    std::optional<KeyCode> unmapped_key() const;

private:
    XkbDescPtr map_ = nullptr;
    int group_ = 0;
};

// Gives an unmapped key `keysym` and its capital, as a letter key has them.
// The key gets one group, and a key with one group makes it whichever group
// is active.
void lend_key(Display* display, KeyCode key, KeySym keysym);

// Makes the key make nothing again.
void take_back_key(Display* display, KeyCode key);
