#include "platform/system_events.h"

#include <X11/keysym.h>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <vector>
#include <xcb/xcb.h>

#include "platform/linux/xcb_display.h"
#include "platform/linux/xlib_input.h"

// The window manager's view of the desktop through EWMH properties on the
// root window and on the client windows, each query on an xcb connection of
// its own.

namespace {
xcb_window_t active_window(const XcbConnection& c) {
    auto windows = cardinals(c, c.root, "_NET_ACTIVE_WINDOW");
    return windows.empty() ? 0 : windows.front();
}

// WM_CLASS holds the instance name and the class, each ending in a NUL.
std::string window_class(const XcbConnection& c, xcb_window_t window) {
    auto value = property(c, window, XCB_ATOM_WM_CLASS);
    if (!value) return {};
    auto first_end = value->bytes.find('\0');
    if (first_end == std::string::npos) return {};
    std::string rest = value->bytes.substr(first_end + 1);
    return rest.substr(0, rest.find('\0'));
}

std::string latin1_to_utf8(std::string_view text) {
    std::string out;
    for (unsigned char byte : text) {
        if (byte < 0x80) {
            out.push_back(static_cast<char>(byte));
        } else {
            out.push_back(static_cast<char>(0xC0 | (byte >> 6)));
            out.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
        }
    }
    return out;
}

std::string window_title(const XcbConnection& c, xcb_window_t window) {
    if (auto title = property(c, window, atom(c.connection, "_NET_WM_NAME"))) return title->bytes;
    auto title = property(c, window, XCB_ATOM_WM_NAME);
    if (!title) return {};
    return title->type == XCB_ATOM_STRING ? latin1_to_utf8(title->bytes) : title->bytes;
}

// The kernel's name of the window's process, as process listings show it;
// the window class stands in when the window names no process.
std::string process_name(const XcbConnection& c, xcb_window_t window) {
    auto pids = cardinals(c, window, "_NET_WM_PID");
    if (!pids.empty()) {
        std::ifstream comm("/proc/" + std::to_string(pids.front()) + "/comm");
        std::string name;
        if (comm && std::getline(comm, name) && !name.empty()) return name;
    }
    return window_class(c, window);
}

// Client windows from the top of the stack down.
std::vector<xcb_window_t> windows_front_to_back(const XcbConnection& c) {
    auto stacking = cardinals(c, c.root, "_NET_CLIENT_LIST_STACKING");
    return {stacking.rbegin(), stacking.rend()};
}

std::expected<void, std::string> request_activation(const XcbConnection& c, xcb_window_t window) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = atom(c.connection, "_NET_ACTIVE_WINDOW");
    message.data.data32[0] = 2;  // source: a pager, which window managers obey without focus-stealing checks
    message.data.data32[1] = XCB_CURRENT_TIME;
    auto cookie = xcb_send_event_checked(c.connection, 0, c.root,
                                         XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                                         reinterpret_cast<const char*>(&message));
    if (xcb_generic_error_t* error = xcb_request_check(c.connection, cookie)) {
        std::free(error);
        return std::unexpected(std::string("The activation request was refused"));
    }
    return {};
}

std::expected<void, std::string> press_and_release(unsigned long keysym, std::string_view code) {
    InputDisplay input;
    Display* display = input.get();
    if (!has_xtest(display)) return std::unexpected(std::string("Synthetic input is not available"));
    release_held_keys(display);
    if (!send_key(display, keysym, code, true)) return std::unexpected(std::string("No key for this keystroke"));
    send_key(display, keysym, code, false);
    XSync(display, False);
    return {};
}
}  // namespace

std::expected<FrontWindow, std::string> front_window() {
    auto c = connect_to_display();
    if (!c) return std::unexpected(c.error());
    xcb_window_t window = active_window(**c);
    if (!window) return FrontWindow{};
    return FrontWindow{window, window_class(**c, window), process_name(**c, window)};
}

std::expected<std::string, std::string> front_app_name() {
    auto c = connect_to_display();
    if (!c) return std::unexpected(c.error());
    xcb_window_t window = active_window(**c);
    return window ? process_name(**c, window) : std::string();
}

std::expected<std::string, std::string> front_window_title(std::string_view app_name) {
    auto c = connect_to_display();
    if (!c) return std::unexpected(c.error());
    if (app_name.empty()) return std::string();
    xcb_window_t active = active_window(**c);
    if (active && process_name(**c, active) == app_name) return window_title(**c, active);
    for (xcb_window_t window : windows_front_to_back(**c)) {
        if (process_name(**c, window) == app_name) return window_title(**c, window);
    }
    return std::string();
}

std::expected<void, std::string> activate_app(std::string_view identifier) {
    auto c = connect_to_display();
    if (!c) return std::unexpected(c.error());
    for (xcb_window_t window : windows_front_to_back(**c)) {
        if (window_class(**c, window) == identifier) return request_activation(**c, window);
    }
    return std::unexpected("No window of " + std::string(identifier));
}

std::expected<void, ActivationError> activate_window(std::uint64_t id, std::string_view identifier) {
    auto c = connect_to_display();
    if (!c) return std::unexpected(ActivationError{ActivationFailure::desktop_unreachable, c.error()});
    for (xcb_window_t window : windows_front_to_back(**c)) {
        // An id is handed out again once its window is gone: the class tells.
        if (window == id && window_class(**c, window) == identifier) {
            auto requested = request_activation(**c, window);
            if (!requested) return std::unexpected(ActivationError{ActivationFailure::desktop_unreachable, requested.error()});
            return {};
        }
    }
    return std::unexpected(ActivationError{ActivationFailure::window_gone, "The window is gone"});
}

std::expected<void, std::string> press_key(NamedKey key) {
    return key == NamedKey::tab ? press_and_release(XK_Tab, "Tab") : press_and_release(XK_Return, "Enter");
}
