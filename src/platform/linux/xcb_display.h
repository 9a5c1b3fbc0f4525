#pragma once
// Short-lived xcb connections for questions about windows: xcb reports errors
// (a window that vanished meanwhile) as values, so no process-wide X error
// handler is involved.
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include <xcb/xcb.h>

struct XcbConnection {
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;

    XcbConnection() = default;
    XcbConnection(const XcbConnection&) = delete;
    XcbConnection& operator=(const XcbConnection&) = delete;
    ~XcbConnection();
};

std::expected<std::unique_ptr<XcbConnection>, std::string> connect_to_display();

// XCB_ATOM_NONE when the server cannot be asked.
xcb_atom_t atom(xcb_connection_t* connection, std::string_view name);

struct Property {
    xcb_atom_t type = XCB_ATOM_NONE;
    std::string bytes;
};

// None when the window has no such property or is gone.
std::optional<Property> property(const XcbConnection& c, xcb_window_t window, xcb_atom_t name);

// A property of 32-bit values (cardinals, windows, atoms); empty when there is none.
std::vector<uint32_t> cardinals(const XcbConnection& c, xcb_window_t window, xcb_atom_t name);
std::vector<uint32_t> cardinals(const XcbConnection& c, xcb_window_t window, std::string_view name);
