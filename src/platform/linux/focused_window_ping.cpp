#include "platform/linux/focused_window_ping.h"

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/linux/xcb_display.h"

// On a connection of its own, which sees the answer: a client answers a ping
// by sending it back to the root window, to whoever selected substructure
// notices there.

namespace {
using Clock = std::chrono::steady_clock;

template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

struct Atoms {
    xcb_atom_t protocols;
    xcb_atom_t ping;
};

bool answers_pings(const XcbConnection& c, xcb_window_t window, const Atoms& atoms) {
    auto protocols = cardinals(c, window, atoms.protocols);
    return std::find(protocols.begin(), protocols.end(), atoms.ping) != protocols.end();
}

// The focus may sit on a window inside the client's top-level one; the ping
// goes to the window that says it answers them.
xcb_window_t pinged_window(const XcbConnection& c, const Atoms& atoms) {
    ReplyPtr<xcb_get_input_focus_reply_t> focus(
        xcb_get_input_focus_reply(c.connection, xcb_get_input_focus(c.connection), nullptr), std::free);
    if (!focus) return XCB_WINDOW_NONE;
    constexpr auto none = static_cast<xcb_window_t>(XCB_WINDOW_NONE);
    constexpr auto pointer_root = static_cast<xcb_window_t>(XCB_INPUT_FOCUS_POINTER_ROOT);
    xcb_window_t window = focus->focus;
    while (window != none && window != pointer_root && window != c.root) {
        if (answers_pings(c, window, atoms)) return window;
        ReplyPtr<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(c.connection, xcb_query_tree(c.connection, window), nullptr), std::free);
        window = tree ? tree->parent : none;
    }
    return XCB_WINDOW_NONE;
}

// Told apart from the window manager's own pings and from earlier ones.
std::uint32_t next_token() {
    static std::atomic<std::uint32_t> last{0};
    return ++last;
}

bool is_answer(const xcb_generic_event_t* event, const Atoms& atoms, xcb_window_t window, std::uint32_t token) {
    if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) return false;
    const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
    return message->type == atoms.protocols && message->format == 32 && message->data.data32[0] == atoms.ping &&
           message->data.data32[1] == token && message->data.data32[2] == window;
}

bool wait_for_answer(const XcbConnection& c, const Atoms& atoms, xcb_window_t window, std::uint32_t token,
                     Clock::time_point deadline) {
    pollfd readable{xcb_get_file_descriptor(c.connection), POLLIN, 0};
    for (;;) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(c.connection)) {
            bool answer = is_answer(event, atoms, window, token);
            std::free(event);
            if (answer) return true;
        }
        if (xcb_connection_has_error(c.connection)) return false;
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        poll(&readable, 1, static_cast<int>(left));
    }
}
}  // namespace

PingAnswer ping_focused_window(std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    auto c = connect_to_display();
    if (!c) return PingAnswer::cannot_ask;
    const Atoms atoms{atom((*c)->connection, "WM_PROTOCOLS"), atom((*c)->connection, "_NET_WM_PING")};
    if (atoms.protocols == XCB_ATOM_NONE || atoms.ping == XCB_ATOM_NONE) return PingAnswer::cannot_ask;
    const xcb_window_t window = pinged_window(**c, atoms);
    if (window == XCB_WINDOW_NONE) return PingAnswer::cannot_ask;

    // Selected before the ping goes out, so that no answer comes too early to be seen.
    const std::uint32_t notices = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes((*c)->connection, (*c)->root, XCB_CW_EVENT_MASK, &notices);
    const std::uint32_t token = next_token();
    xcb_client_message_event_t ping;
    std::memset(&ping, 0, sizeof ping);
    ping.response_type = XCB_CLIENT_MESSAGE;
    ping.format = 32;
    ping.window = window;
    ping.type = atoms.protocols;
    ping.data.data32[0] = atoms.ping;
    ping.data.data32[1] = token;
    ping.data.data32[2] = window;
    xcb_send_event((*c)->connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&ping));
    xcb_flush((*c)->connection);
    return wait_for_answer(**c, atoms, window, token, deadline) ? PingAnswer::answered : PingAnswer::no_answer;
}
