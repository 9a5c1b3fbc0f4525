#include "desktop/active_window_watch.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <gdk/gdkx.h>

namespace {
Window active_window(Display* display, Window root, Atom property) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    Window window = 0;
    if (XGetWindowProperty(display, root, property, 0, 1, False, XA_WINDOW, &type, &format, &count, &remaining,
                           &data) == Success &&
        data) {
        if (type == XA_WINDOW && format == 32 && count == 1) window = *reinterpret_cast<Window*>(data);
        XFree(data);
    }
    return window;
}

// The class part of WM_CLASS, the program's identifier; empty once the window is gone.
std::string window_class(Display* display, Window window) {
    XClassHint hint{};
    std::string identifier;
    if (XGetClassHint(display, window, &hint)) {
        if (hint.res_class) identifier = hint.res_class;
        if (hint.res_name) XFree(hint.res_name);
        if (hint.res_class) XFree(hint.res_class);
    }
    return identifier;
}
}  // namespace

void ActiveWindowWatch::start(std::function<bool(std::uint64_t)> is_own) {
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display)) return;
    is_own_ = std::move(is_own);
    active_window_atom_ = gdk_x11_get_xatom_by_name_for_display(display, "_NET_ACTIVE_WINDOW");
    GdkWindow* root = gdk_get_default_root_window();
    gdk_window_set_events(root, static_cast<GdkEventMask>(gdk_window_get_events(root) | GDK_PROPERTY_CHANGE_MASK));
    gdk_window_add_filter(root, on_root_event, this);
    note_active_window();
}

OtherWindow ActiveWindowWatch::last_other_window() const {
    std::lock_guard guard(mutex_);
    return last_other_;
}

GdkFilterReturn ActiveWindowWatch::on_root_event(GdkXEvent* xevent, GdkEvent*, gpointer data) {
    auto& watch = *static_cast<ActiveWindowWatch*>(data);
    const auto* event = static_cast<const XEvent*>(xevent);
    if (event->type == PropertyNotify && event->xproperty.atom == watch.active_window_atom_) watch.note_active_window();
    return GDK_FILTER_CONTINUE;
}

void ActiveWindowWatch::note_active_window() {
    GdkDisplay* gdk_display = gdk_display_get_default();
    Display* display = GDK_DISPLAY_XDISPLAY(gdk_display);
    // The window may be gone by the time it is asked about.
    gdk_x11_display_error_trap_push(gdk_display);
    Window window = active_window(display, DefaultRootWindow(display), active_window_atom_);
    std::string identifier = window != 0 && !is_own_(window) ? window_class(display, window) : std::string();
    gdk_x11_display_error_trap_pop_ignored(gdk_display);
    if (identifier.empty()) return;
    std::lock_guard guard(mutex_);
    last_other_ = OtherWindow{window, std::move(identifier)};
}
