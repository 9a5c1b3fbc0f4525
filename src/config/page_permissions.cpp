#include "config/page_permissions.h"

#include <algorithm>
#include <fmt/core.h>

PagePermissionTable page_permission_table() {
    return {
        .window_labels = {"main", "indicator"},
        .window_label_stems = {"indicator"},
        .grants =
            {
                {"app", {"name", "identifier", "version"}},
                {"autostart", {"is_enabled", "enable", "disable"}},
                {"notification", {"is_permission_granted", "request_permission", "notify"}},
                // Pages may restart after an update, never end the program.
                {"process", {"restart"}},
                // Opening links only: no running, spawning or feeding programs.
                {"opener", {"open_url"}},
                {"updater", {"check", "download", "install", "download_and_install"}},
            },
    };
}

namespace {
bool is_numbered_window(std::string_view label, std::string_view stem) {
    if (label.size() <= stem.size() + 1 || !label.starts_with(stem) || label[stem.size()] != '-') return false;
    auto number = label.substr(stem.size() + 1);
    return number[0] != '0' && std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool window_is_granted(const PagePermissionTable& table, std::string_view label) {
    return std::ranges::find(table.window_labels, label) != table.window_labels.end() ||
           std::ranges::any_of(table.window_label_stems,
                               [&](const std::string& stem) { return is_numbered_window(label, stem); });
}
}  // namespace

std::expected<void, std::string> check_service_call(const PagePermissionTable& table, std::string_view window_label,
                                                    bool page_is_local, std::string_view service,
                                                    std::string_view operation) {
    if (!page_is_local) return std::unexpected("built-in services are not available to remote pages");
    if (!window_is_granted(table, window_label)) {
        return std::unexpected(fmt::format("window {} may not use built-in services", window_label));
    }
    auto grant = std::ranges::find(table.grants, service, &ServiceGrant::service);
    if (grant == table.grants.end() || std::ranges::find(grant->operations, operation) == grant->operations.end()) {
        return std::unexpected(fmt::format("{}.{} not allowed", service, operation));
    }
    return {};
}
