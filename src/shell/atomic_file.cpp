#include "shell/atomic_file.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {
// mkstemp's six letters and digits.
constexpr std::string_view TEMPORARY_SUFFIX = ".XXXXXX";

std::string os_error(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// The mode the replaced file had, or what a newly created file would get.
mode_t mode_for(const fs::path& path) {
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0) return existing.st_mode & 07777;
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

bool write_all(int fd, std::string_view content) {
    while (!content.empty()) {
        ssize_t written = ::write(fd, content.data(), content.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        content.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

std::expected<void, std::string> write_file_atomically(const fs::path& path, std::string_view content,
                                                       std::optional<unsigned> mode) {
    fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    std::string temp = (folder / ("." + path.filename().string() + std::string(TEMPORARY_SUFFIX))).string();
    int fd = ::mkstemp(temp.data());
    if (fd < 0) return std::unexpected(os_error("cannot create a temporary file in " + folder.string()));

    auto fail = [&](const std::string& what) {
        std::string error = os_error(what);
        ::close(fd);
        ::unlink(temp.c_str());
        return std::unexpected(error);
    };
    if (::fchmod(fd, mode ? static_cast<mode_t>(*mode) : mode_for(path)) != 0) return fail("cannot set the mode of " + temp);
    if (!write_all(fd, content)) return fail("cannot write " + temp);
    if (::fsync(fd) != 0) return fail("cannot flush " + temp);
    if (::close(fd) != 0) {
        std::string error = os_error("cannot close " + temp);
        ::unlink(temp.c_str());
        return std::unexpected(error);
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        std::string error = os_error("cannot replace " + path.string());
        ::unlink(temp.c_str());
        return std::unexpected(error);
    }
    return {};
}

std::optional<std::string_view> file_replaced_by_temporary(std::string_view temporary_name) {
    if (temporary_name.size() <= 1 + TEMPORARY_SUFFIX.size() || temporary_name.front() != '.') return std::nullopt;
    std::string_view suffix = temporary_name.substr(temporary_name.size() - TEMPORARY_SUFFIX.size());
    if (suffix.front() != '.') return std::nullopt;
    for (char c : suffix.substr(1))
        if (!std::isalnum(static_cast<unsigned char>(c))) return std::nullopt;
    return temporary_name.substr(1, temporary_name.size() - 1 - TEMPORARY_SUFFIX.size());
}

std::expected<std::string, std::string> read_whole_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::unexpected(os_error("cannot open " + path.string()));
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad()) return std::unexpected("cannot read " + path.string());
    return bytes.str();
}
