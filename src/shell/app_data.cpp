#include "shell/app_data.h"

#include <cstdlib>
#include <pwd.h>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {
constexpr const char* APP_FOLDER_NAME = "io.quendrava.app";

std::optional<std::string> non_empty_env(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
}

std::optional<std::string> user_database_home() {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return std::nullopt;
    if (found->pw_dir == nullptr || *found->pw_dir == '\0') return std::nullopt;
    return std::string(found->pw_dir);
}
}  // namespace

std::optional<fs::path> home_folder() {
    if (auto home = non_empty_env("HOME")) return fs::path(*home);
    if (auto home = user_database_home()) return fs::path(*home);
    return std::nullopt;
}

fs::path app_data_folder() {
    // XDG base directories only count when absolute.
    if (auto data_home = non_empty_env("XDG_DATA_HOME"); data_home && fs::path(*data_home).is_absolute())
        return fs::path(*data_home) / APP_FOLDER_NAME;
    if (auto home = home_folder()) return *home / ".local/share" / APP_FOLDER_NAME;
    return fs::path(".") / APP_FOLDER_NAME;
}

fs::path app_data_file(const fs::path& name) {
    fs::path folder = app_data_folder();
    std::error_code ignored;
    fs::create_directories(folder, ignored);
    return folder / name;
}
