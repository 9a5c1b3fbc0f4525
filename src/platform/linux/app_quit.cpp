#include "platform/app_quit.h"

#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>
#include <xcb/xcb.h>

// Its own xcb connection: errors come back per request, so a window that
// vanishes mid-walk neither disturbs GTK's X connection nor its error handler.
namespace {

using Connection = std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)>;

template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

// Client windows sit at most two levels below the root: directly, or inside
// a window manager's frame.
constexpr int CLIENT_SEARCH_DEPTH = 3;

xcb_atom_t atom_named(xcb_connection_t* connection, std::string_view name) {
    auto cookie = xcb_intern_atom(connection, 0, static_cast<uint16_t>(name.size()), name.data());
    ReplyPtr<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection, cookie, nullptr), std::free);
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

std::optional<std::vector<char>> property_bytes(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t name,
                                                xcb_atom_t type) {
    auto cookie = xcb_get_property(connection, 0, window, name, type, 0, 4096);
    ReplyPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection, cookie, nullptr), std::free);
    if (!reply || reply->type == XCB_ATOM_NONE) return std::nullopt;
    auto* data = static_cast<const char*>(xcb_get_property_value(reply.get()));
    int bytes = xcb_get_property_value_length(reply.get());
    return std::vector<char>(data, data + bytes);
}

// WM_CLASS is the instance name and the class name, each ended by NUL.
bool has_window_class(xcb_connection_t* connection, xcb_window_t window, std::string_view wanted) {
    auto value = property_bytes(connection, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
    if (!value) return false;
    std::string_view text(value->data(), value->size());
    auto instance_end = text.find('\0');
    if (instance_end == std::string_view::npos) return false;
    std::string_view class_name = text.substr(instance_end + 1);
    if (auto end = class_name.find('\0'); end != std::string_view::npos) class_name = class_name.substr(0, end);
    return class_name == wanted;
}

void collect_windows_of_class(xcb_connection_t* connection, xcb_window_t window, std::string_view wanted, int depth,
                              std::vector<xcb_window_t>& found) {
    if (has_window_class(connection, window, wanted)) {
        found.push_back(window);
        return;
    }
    if (depth == 0) return;
    auto cookie = xcb_query_tree(connection, window);
    ReplyPtr<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(connection, cookie, nullptr), std::free);
    if (!tree) return;
    xcb_window_t* children = xcb_query_tree_children(tree.get());
    int count = xcb_query_tree_children_length(tree.get());
    for (int i = 0; i < count; ++i) collect_windows_of_class(connection, children[i], wanted, depth - 1, found);
}

bool supports_delete_window(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t protocols,
                            xcb_atom_t delete_window) {
    auto value = property_bytes(connection, window, protocols, XCB_ATOM_ATOM);
    if (!value) return false;
    const auto* atoms = reinterpret_cast<const xcb_atom_t*>(value->data());
    for (std::size_t i = 0; i < value->size() / sizeof(xcb_atom_t); ++i)
        if (atoms[i] == delete_window) return true;
    return false;
}

void send_client_message(xcb_connection_t* connection, xcb_window_t destination, uint32_t event_mask,
                         xcb_window_t window, xcb_atom_t type, std::initializer_list<uint32_t> data) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    int i = 0;
    for (uint32_t value : data) event.data.data32[i++] = value;
    xcb_send_event(connection, 0, destination, event_mask, reinterpret_cast<const char*>(&event));
}

}  // namespace

std::expected<void, std::string> request_app_quit(std::string_view bundle_id) {
    Connection connection(xcb_connect(nullptr, nullptr), xcb_disconnect);
    if (xcb_connection_has_error(connection.get())) return std::unexpected(std::string("cannot connect to the X display"));
    xcb_connection_t* c = connection.get();
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;

    std::vector<xcb_window_t> windows;
    collect_windows_of_class(c, root, bundle_id, CLIENT_SEARCH_DEPTH, windows);

    xcb_atom_t protocols = atom_named(c, "WM_PROTOCOLS");
    xcb_atom_t delete_window = atom_named(c, "WM_DELETE_WINDOW");
    xcb_atom_t net_close_window = atom_named(c, "_NET_CLOSE_WINDOW");
    for (xcb_window_t window : windows) {
        if (supports_delete_window(c, window, protocols, delete_window)) {
            // The polite request an application gets when the user closes it.
            send_client_message(c, window, XCB_EVENT_MASK_NO_EVENT, window, protocols, {delete_window, XCB_CURRENT_TIME});
        } else {
            // Let the window manager close what does not take the request itself.
            send_client_message(c, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                                window, net_close_window, {XCB_CURRENT_TIME, 2});
        }
    }
    // Wait until the server has handled the requests, so they are not lost
    // when the connection closes.
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    return {};
}
