#pragma once
// Which of the shell's built-in services the pages may use, and from which
// windows. The program's own page commands are not in this table.
#include <expected>
#include <string>
#include <string_view>
#include <vector>

struct ServiceGrant {
    std::string service;
    std::vector<std::string> operations;
};

struct PagePermissionTable {
    std::vector<std::string> window_labels;      // exact labels
    std::vector<std::string> window_label_stems;  // "<stem>-<n>" windows, n counted from 1
    std::vector<ServiceGrant> grants;
};

PagePermissionTable page_permission_table();

// Allowed only when the operation is granted, the window is named by the
// grant and the page was served from the program's own scheme.
std::expected<void, std::string> check_service_call(const PagePermissionTable& table, std::string_view window_label,
                                                    bool page_is_local, std::string_view service,
                                                    std::string_view operation);
