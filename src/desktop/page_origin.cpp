#include "desktop/page_origin.h"

#include <fmt/core.h>

std::string page_url(std::string_view page) {
    if (page.starts_with('/')) page.remove_prefix(1);
    return fmt::format("{}://{}/{}", PAGE_SCHEME, PAGE_HOST, page);
}

bool is_local_page_uri(std::string_view uri) {
    auto prefix = fmt::format("{}://{}/", PAGE_SCHEME, PAGE_HOST);
    auto origin = fmt::format("{}://{}", PAGE_SCHEME, PAGE_HOST);
    return uri.starts_with(prefix) || uri == origin;
}

bool may_load_in_frame(std::string_view uri) {
    // A srcdoc frame is made by our own page's scripts, and only a frame can
    // load one; about:blank would also load as the top-level page.
    return is_local_page_uri(uri) || uri == "about:srcdoc";
}

bool opens_in_system_browser(std::string_view uri) { return !uri.empty() && !uri.starts_with("about:"); }

bool grants_permission(std::string_view page_uri, const PermissionAsk& ask) {
    return ask.user_media && ask.audio && !ask.video && !ask.display && is_local_page_uri(page_uri);
}
