#pragma once
// Keys by their place on the keyboard, whatever the layout: a W3C UI Events
// code (KeyboardEvent.code) names a place, the kernel's evdev code names the
// same place, and the X server's keycode is the evdev code + 8.
#include <X11/Xlib.h>

#include <optional>
#include <string_view>

// The X keycode at the place of `code` ("KeyQ", "Space", "ControlLeft", ...);
// none for a code that names no key of a PC keyboard.
std::optional<KeyCode> keycode_at(std::string_view code);
