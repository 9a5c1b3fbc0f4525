#include "desktop/services/url_opener.h"

#include <array>
#include <gio/gio.h>

namespace {

constexpr std::array<std::string_view, 3> ALLOWED_SCHEMES{"http", "https", "mailto"};

bool has_allowed_scheme(const std::string& url) {
    char* scheme = g_uri_parse_scheme(url.c_str());
    if (!scheme) return false;
    std::string lowered(scheme);
    g_free(scheme);
    for (char& c : lowered) c = static_cast<char>(g_ascii_tolower(c));
    for (auto allowed : ALLOWED_SCHEMES)
        if (lowered == allowed) return true;
    return false;
}

}  // namespace

std::expected<void, std::string> open_url(std::string_view url) {
    std::string text(url);
    if (!has_allowed_scheme(text)) return std::unexpected("only http, https and mailto addresses can be opened: " + text);
    GError* error = nullptr;
    // The handler is started without waiting for it; GLib collects it.
    if (g_app_info_launch_default_for_uri(text.c_str(), nullptr, &error)) return {};
    std::string message = error ? error->message : "no handler";
    if (error) g_error_free(error);
    return std::unexpected("cannot open " + text + ": " + message);
}
