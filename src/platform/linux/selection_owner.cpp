#include <cstdlib>
#include <memory>

#include "platform/linux/xcb_display.h"
#include "platform/pasteboard.h"

// A client creates its windows from its own range of ids: the server's
// resource mask clears the part an id has within that range, leaving the
// client's base. An xterm owns PRIMARY with a window inside its top-level one,
// and the window manager may focus either: the client is what they share.

namespace {
template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

bool is_window(xcb_window_t window, xcb_window_t root) {
    return window != XCB_WINDOW_NONE && window != XCB_INPUT_FOCUS_POINTER_ROOT && window != root;
}

// The window with the keyboard focus; the window manager's active one when
// the focus sits on the root.
xcb_window_t focused_window(const XcbConnection& c) {
    ReplyPtr<xcb_get_input_focus_reply_t> focus(
        xcb_get_input_focus_reply(c.connection, xcb_get_input_focus(c.connection), nullptr), std::free);
    if (focus && is_window(focus->focus, c.root)) return focus->focus;
    auto active = cardinals(c, c.root, "_NET_ACTIVE_WINDOW");
    return active.empty() ? static_cast<xcb_window_t>(XCB_WINDOW_NONE) : active.front();
}

xcb_window_t selection_owner(const XcbConnection& c, Selection selection) {
    const xcb_atom_t name = selection == Selection::primary ? static_cast<xcb_atom_t>(XCB_ATOM_PRIMARY)
                                                            : atom(c.connection, "CLIPBOARD");
    ReplyPtr<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c.connection, xcb_get_selection_owner(c.connection, name), nullptr), std::free);
    return owner ? owner->owner : static_cast<xcb_window_t>(XCB_WINDOW_NONE);
}
}  // namespace

bool pasteboard_held_by_focused_window(Selection selection) {
    auto c = connect_to_display();
    if (!c) return false;
    const xcb_window_t owner = selection_owner(**c, selection);
    const xcb_window_t focused = focused_window(**c);
    if (!is_window(owner, (*c)->root) || !is_window(focused, (*c)->root)) return false;
    const std::uint32_t client_part = ~xcb_get_setup((*c)->connection)->resource_id_mask;
    return (owner & client_part) == (focused & client_part);
}
