/* A stand-in for another desktop application: one top-level window with the
 * given window class. It quits when asked to close (WM_DELETE_WINDOW), or
 * with --ignore-close keeps running. It reports on standard output:
 * "ready" once its window is mapped, "closing" or "ignored close" on a request.
 *
 * usage: standin_app --class CLASS [--ignore-close] */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <string.h>

int main(int argc, char** argv) {
    const char* window_class = NULL;
    int ignore_close = 0;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--class") == 0 && i + 1 < argc) window_class = argv[++i];
        else if (strcmp(argv[i], "--ignore-close") == 0) ignore_close = 1;
    }
    if (!window_class) {
        fprintf(stderr, "usage: %s --class CLASS [--ignore-close]\n", argv[0]);
        return 2;
    }
    Display* display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "cannot open display\n");
        return 1;
    }
    Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 10, 10, 200, 80, 0, 0,
                                        WhitePixel(display, DefaultScreen(display)));
    XClassHint hint = {(char*)"standin", (char*)window_class};
    XSetClassHint(display, window, &hint);
    XStoreName(display, window, window_class);
    Atom delete_window = XInternAtom(display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(display, window, &delete_window, 1);
    XSelectInput(display, window, StructureNotifyMask);
    XMapWindow(display, window);

    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == MapNotify) {
            printf("ready\n");
            fflush(stdout);
        } else if (event.type == ClientMessage && (Atom)event.xclient.data.l[0] == delete_window) {
            if (ignore_close) {
                printf("ignored close\n");
                fflush(stdout);
                continue;
            }
            printf("closing\n");
            fflush(stdout);
            XCloseDisplay(display);
            return 0;
        }
    }
}
