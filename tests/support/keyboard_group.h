// Switches the desktop's keyboard to another group of its layout (us,ru on
// ru, say), as a user does with the layout switch key.
#pragma once

#include <X11/XKBlib.h>

inline void lock_keyboard_group(int group) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return;
    XkbLockGroup(display, XkbUseCoreKbd, static_cast<unsigned int>(group));
    XSync(display, False);
    XCloseDisplay(display);
}
