#include "shell/regular_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/core.h>

namespace fs = std::filesystem;

namespace {
std::unexpected<FileReadError> os_failure(const fs::path& path, std::string_view what) {
    FileReadFault fault = errno == ENOENT ? FileReadFault::missing : FileReadFault::unreadable;
    return std::unexpected(FileReadError{fault, fmt::format("cannot {} {}: {}", what, path.string(), std::strerror(errno))});
}

std::unexpected<FileReadError> not_regular(const fs::path& path) {
    return std::unexpected(FileReadError{FileReadFault::not_regular, fmt::format("{} is not a regular file", path.string())});
}

// A descriptor of the regular file at `path`. The path is looked at before
// the open, so no FIFO or device is ever opened, and the open file again,
// in case the path was replaced in between; O_NONBLOCK keeps even that open
// from waiting.
std::expected<int, FileReadError> open_regular(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return os_failure(path, "open");
    if (!S_ISREG(info.st_mode)) return not_regular(path);
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return os_failure(path, "open");
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return not_regular(path);
    }
    return fd;
}
}  // namespace

std::expected<void, FileReadError> check_regular_file(const fs::path& path) {
    auto fd = open_regular(path);
    if (!fd) return std::unexpected(fd.error());
    ::close(*fd);
    return {};
}

std::expected<std::string, FileReadError> read_regular_file(const fs::path& path, std::uint64_t limit) {
    auto fd = open_regular(path);
    if (!fd) return std::unexpected(fd.error());
    std::string bytes;
    char block[65536];
    // Read to the end rather than to the size fstat gave: the file may grow
    // meanwhile, and some (in /proc) report no size at all.
    while (true) {
        ssize_t got = ::read(*fd, block, sizeof block);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            auto failure = os_failure(path, "read");
            ::close(*fd);
            return failure;
        }
        if (got == 0) break;
        if (bytes.size() + static_cast<std::uint64_t>(got) > limit) {
            ::close(*fd);
            return std::unexpected(FileReadError{FileReadFault::too_large,
                                                 fmt::format("{} is larger than {} bytes", path.string(), limit)});
        }
        bytes.append(block, static_cast<std::size_t>(got));
    }
    ::close(*fd);
    return bytes;
}
