#pragma once
// The data files a store must not read: a FIFO, a link to a device, and a
// regular file one byte over the store's bound. Each case makes the file at
// the path it is given and says what the store logs and what kind of file
// the kept-aside copy is.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/file_util.h"

struct RefusedFile {
    const char* name;
    std::function<void(const std::filesystem::path&)> make;
    std::string logged;  // after the path in "… File not read: <path>"
    std::filesystem::file_type kept;
};

// `oversized` is well-formed content past the store's `limit` in bytes.
inline std::vector<RefusedFile> files_a_store_refuses(const std::string& oversized, std::size_t limit) {
    using std::filesystem::file_type;
    return {
        {"a FIFO", [](const auto& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, " is not a regular file",
         file_type::fifo},
        {"a link to /dev/zero", [](const auto& path) { std::filesystem::create_symlink("/dev/zero", path); },
         " is not a regular file", file_type::symlink},
        {"over the bound", [oversized](const auto& path) { write_test_file(path, oversized); },
         " is larger than " + std::to_string(limit) + " bytes", file_type::regular},
    };
}
