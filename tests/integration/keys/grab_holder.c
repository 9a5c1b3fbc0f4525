/* Another program holding a global shortcut: grabs Ctrl+Shift+Space on the
 * root window, says "grabbed" on standard output and keeps the grab until it
 * is killed. */
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <stdio.h>

static int grab_refused = 0;

static int on_error(Display *display, XErrorEvent *error) {
    (void)display;
    if (error->error_code == BadAccess) grab_refused = 1;
    return 0;
}

int main(void) {
    Display *display = XOpenDisplay(NULL);
    if (!display) return 2;
    XSetErrorHandler(on_error);
    KeyCode space = XKeysymToKeycode(display, XK_space);
    XGrabKey(display, space, ControlMask | ShiftMask, DefaultRootWindow(display), False, GrabModeAsync, GrabModeAsync);
    XSync(display, False);
    if (grab_refused) return 3;
    puts("grabbed");
    fflush(stdout);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
    }
}
