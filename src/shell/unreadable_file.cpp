#include "shell/unreadable_file.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

#include <fmt/core.h>

#include "core/log.h"

namespace fs = std::filesystem;

namespace {
// Enough for many copies within one second; beyond that something is looping.
constexpr int MAX_COPIES_PER_SECOND = 1000;

std::string utc_stamp() {
    std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm parts{};
    ::gmtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &parts);
    return text;
}

// Renames without replacing an existing target; EEXIST when there is one.
bool rename_without_replacing(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL) return false;
    // File systems without the flag: a hard link fails on an existing name too.
    if (::link(from.c_str(), to.c_str()) != 0) return false;
    ::unlink(from.c_str());
    return true;
}
}  // namespace

bool stored_file_present(const fs::path& path) {
    std::error_code error;
    fs::file_status status = fs::symlink_status(path, error);
    return !error && fs::exists(status) && !fs::is_directory(status);
}

std::expected<std::optional<std::string>, FileReadError> read_stored_file(const fs::path& path, std::uint64_t limit,
                                                                          std::string_view tag) {
    auto bytes = read_regular_file(path, limit);
    if (bytes) return std::move(*bytes);
    if (!stored_file_present(path)) return std::nullopt;
    log_line("{} File not read: {}", tag, bytes.error().text);
    return std::unexpected(bytes.error());
}

std::expected<void, std::string> keep_unreadable_file(const fs::path& path, std::string_view tag) {
    std::string base = path.string() + ".unreadable-" + utc_stamp();
    for (int copy = 1; copy <= MAX_COPIES_PER_SECOND; ++copy) {
        fs::path target = copy == 1 ? fs::path(base) : fs::path(fmt::format("{}-{}", base, copy));
        if (rename_without_replacing(path, target)) {
            log_line("{} Kept the unreadable {} as {}", tag, path.filename().string(), target.string());
            return {};
        }
        if (errno != EEXIST) break;
    }
    return std::unexpected(fmt::format("cannot keep the unreadable {}: {}", path.string(), std::strerror(errno)));
}
