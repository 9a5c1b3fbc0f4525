#include "platform/linux/xlib_input.h"

#include <X11/extensions/XTest.h>

#include "platform/linux/physical_keys.h"

namespace {
std::mutex& input_display_mutex() {
    static std::mutex mutex;
    return mutex;
}

// Opened once and kept for the life of the process; guarded by the mutex.
Display* OPEN_DISPLAY = nullptr;

constexpr int LOCK_MODIFIER_INDEX = 1;  // Lock in the modifier map's order
}  // namespace

InputDisplay::InputDisplay() : lock_(input_display_mutex()) {
    if (!OPEN_DISPLAY) OPEN_DISPLAY = XOpenDisplay(nullptr);
    display_ = OPEN_DISPLAY;
    discard_events();
}

// Nothing here reads events, but the server sends some to every client (a
// mapping notice at each change of the keyboard mapping, our own lent keys
// among them); unread, they would pile up in the queue. The notice also
// brings Xlib's copy of the mapping up to date, for XKeysymToKeycode.
void InputDisplay::discard_events() {
    if (!display_) return;
    while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type == MappingNotify) XRefreshKeyboardMapping(&event.xmapping);
    }
}

bool has_xtest(Display* display) {
    if (!display) return false;
    // A server does not lose an extension while it runs: asked once for the
    // connection, it costs no round trip on the way to each paste. Callers
    // hold the connection's lock, which guards these too.
    static Display* asked = nullptr;
    static bool offered = false;
    if (display != asked) {
        int event_base = 0, error_base = 0, major = 0, minor = 0;
        offered = XTestQueryExtension(display, &event_base, &error_base, &major, &minor);
        asked = display;
    }
    return offered;
}

void release_held_keys(Display* display) {
    char keys[32] = {};
    XQueryKeymap(display, keys);
    XModifierKeymap* map = XGetModifierMapping(display);
    if (!map) return;
    auto is_lock_key = [map](int code) {
        for (int k = 0; k < map->max_keypermod; ++k) {
            if (map->modifiermap[LOCK_MODIFIER_INDEX * map->max_keypermod + k] == code) return true;
        }
        return false;
    };
    for (int code = 8; code < 256; ++code) {
        if ((keys[code / 8] & (1 << (code % 8))) && !is_lock_key(code)) {
            XTestFakeKeyEvent(display, static_cast<unsigned>(code), False, CurrentTime);
        }
    }
    XFreeModifiermap(map);
}

bool send_key(Display* display, unsigned long keysym, std::string_view code, bool press) {
    KeyCode keycode = XKeysymToKeycode(display, keysym);
    if (keycode == 0) keycode = keycode_at(code).value_or(0);
    if (keycode == 0) return false;
    return XTestFakeKeyEvent(display, keycode, press ? True : False, CurrentTime) != 0;
}
