#include "platform/permissions.h"

#include <X11/extensions/XInput2.h>

#include "platform/linux/xlib_input.h"

// X11 has no permission prompts: a client may synthesise input when the
// server offers XTest and listen to the keyboard when it offers XInput2.

bool accessibility_trusted() {
    InputDisplay input;
    return has_xtest(input.get());
}

bool input_monitoring_allowed() {
    InputDisplay input;
    Display* display = input.get();
    if (!display) return false;
    int opcode = 0, event_base = 0, error_base = 0;
    if (!XQueryExtension(display, "XInputExtension", &opcode, &event_base, &error_base)) return false;
    int major = 2, minor = 0;
    return XIQueryVersion(display, &major, &minor) == Success && major >= 2;
}

bool request_input_monitoring_access() { return input_monitoring_allowed(); }
