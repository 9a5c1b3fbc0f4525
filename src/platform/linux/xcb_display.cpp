#include "platform/linux/xcb_display.h"

#include <cstdlib>

XcbConnection::~XcbConnection() {
    if (connection) xcb_disconnect(connection);
}

std::expected<std::unique_ptr<XcbConnection>, std::string> connect_to_display() {
    auto result = std::make_unique<XcbConnection>();
    int screen_number = 0;
    result->connection = xcb_connect(nullptr, &screen_number);
    if (xcb_connection_has_error(result->connection)) {
        const char* name = std::getenv("DISPLAY");
        return std::unexpected("Cannot open display " + std::string(name ? name : ""));
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(result->connection));
    for (int i = 0; i < screen_number && screens.rem; ++i) xcb_screen_next(&screens);
    result->root = screens.data->root;
    return result;
}

xcb_atom_t atom(xcb_connection_t* connection, std::string_view name) {
    auto cookie = xcb_intern_atom(connection, 0, static_cast<uint16_t>(name.size()), name.data());
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

std::optional<Property> property(const XcbConnection& c, xcb_window_t window, xcb_atom_t name) {
    if (name == XCB_ATOM_NONE) return std::nullopt;
    auto cookie = xcb_get_property(c.connection, 0, window, name, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 20);
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(c.connection, cookie, nullptr), &std::free);
    if (!reply || reply->type == XCB_ATOM_NONE) return std::nullopt;
    const auto* data = static_cast<const char*>(xcb_get_property_value(reply.get()));
    auto length = static_cast<std::size_t>(xcb_get_property_value_length(reply.get()));
    return Property{reply->type, std::string(data, length)};
}

std::vector<uint32_t> cardinals(const XcbConnection& c, xcb_window_t window, xcb_atom_t name) {
    auto value = property(c, window, name);
    std::vector<uint32_t> numbers;
    if (!value) return numbers;
    numbers.resize(value->bytes.size() / sizeof(uint32_t));
    value->bytes.copy(reinterpret_cast<char*>(numbers.data()), numbers.size() * sizeof(uint32_t));
    return numbers;
}

std::vector<uint32_t> cardinals(const XcbConnection& c, xcb_window_t window, std::string_view name) {
    return cardinals(c, window, atom(c.connection, name));
}
