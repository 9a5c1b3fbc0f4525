#include "desktop/services/running_executable.h"

#include <system_error>

std::expected<std::filesystem::path, std::string> running_executable_path() {
    std::error_code error;
    std::string path = std::filesystem::read_symlink("/proc/self/exe", error).string();
    if (error) return std::unexpected("cannot read /proc/self/exe: " + error.message());
    // The kernel marks a replaced or removed executable this way.
    constexpr std::string_view DELETED = " (deleted)";
    if (path.ends_with(DELETED)) path.resize(path.size() - DELETED.size());
    return std::filesystem::path(path);
}
