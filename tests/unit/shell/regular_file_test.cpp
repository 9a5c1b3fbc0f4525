#include <gtest/gtest.h>

#include <functional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "shell/regular_file.h"
#include "support/file_util.h"
#include "support/temp_home.h"

namespace {
namespace fs = std::filesystem;

TEST(RegularFile, OnlyRegularFilesWithinTheBoundAreRead) {
    TempHome home;
    const fs::path folder = home.root();
    struct Case {
        const char* name;
        std::function<fs::path()> make;
        std::uint64_t limit;
        std::optional<FileReadFault> fault;  // nothing: read
        std::string content = {};
    } cases[] = {
        {"a regular file", [&] { write_test_file(folder / "a", "abc"); return folder / "a"; }, 3, {}, "abc"},
        {"an empty file", [&] { write_test_file(folder / "e", ""); return folder / "e"; }, 0, {}, ""},
        {"one byte over", [&] { write_test_file(folder / "b", "abcd"); return folder / "b"; }, 3,
         FileReadFault::too_large},
        {"larger than a read block",
         [&] { write_test_file(folder / "big", std::string(200000, 'x')); return folder / "big"; }, 200000, {},
         std::string(200000, 'x')},
        {"a link to a regular file",
         [&] { write_test_file(folder / "t", "linked"); fs::create_symlink(folder / "t", folder / "l"); return folder / "l"; },
         100, {}, "linked"},
        {"nothing there", [&] { return folder / "none"; }, 100, FileReadFault::missing},
        {"a dangling link", [&] { fs::create_symlink(folder / "gone", folder / "d"); return folder / "d"; }, 100,
         FileReadFault::missing},
        {"a FIFO", [&] { EXPECT_EQ(::mkfifo((folder / "f").c_str(), 0600), 0); return folder / "f"; }, 100,
         FileReadFault::not_regular},
        {"a link to a FIFO", [&] { fs::create_symlink(folder / "f", folder / "lf"); return folder / "lf"; }, 100,
         FileReadFault::not_regular},
        {"a link to /dev/zero", [&] { fs::create_symlink("/dev/zero", folder / "z"); return folder / "z"; }, 100,
         FileReadFault::not_regular},
        {"a folder", [&] { fs::create_directories(folder / "dir"); return folder / "dir"; }, 100,
         FileReadFault::not_regular},
        {"a socket", [&] {
             int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address{.sun_family = AF_UNIX, .sun_path = {}};
             std::string path = (folder / "s").string();
             path.copy(address.sun_path, sizeof address.sun_path - 1);
             EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
             ::close(fd);
             return folder / "s";
         }, 100, FileReadFault::not_regular},
        {"no permission to read",
         [&] { write_test_file(folder / "p", "secret"); fs::permissions(folder / "p", fs::perms::none); return folder / "p"; },
         100, geteuid() == 0 ? std::nullopt : std::optional(FileReadFault::unreadable), "secret"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path path = c.make();
        auto bytes = read_regular_file(path, c.limit);
        auto checked = check_regular_file(path);
        if (!c.fault) {
            ASSERT_TRUE(bytes) << bytes.error().text;
            EXPECT_EQ(*bytes, c.content);
            EXPECT_TRUE(checked);
            continue;
        }
        ASSERT_FALSE(bytes);
        EXPECT_EQ(bytes.error().fault, *c.fault);
        EXPECT_NE(bytes.error().text.find(path.string()), std::string::npos) << bytes.error().text;
        if (*c.fault != FileReadFault::too_large) {
            ASSERT_FALSE(checked);
            EXPECT_EQ(checked.error().fault, *c.fault);
        }
    }
}

TEST(RegularFile, FilesThatReportNoSizeAreReadToTheEnd) {
    // /proc files are regular with a size of 0.
    auto status = read_regular_file("/proc/self/status", 1 << 20);
    ASSERT_TRUE(status) << status.error().text;
    EXPECT_NE(status->find("Name:"), std::string::npos);
}
}  // namespace
