#pragma once
// Reading a data file without trusting what sits at its path: opening a FIFO
// blocks until a writer comes, and a device (or a link to /dev/zero) never
// ends. Only regular files are opened, never blocking, and read up to a bound.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

enum class FileReadFault {
    missing,      // nothing at the path (or a link to nothing)
    not_regular,  // a FIFO, a device, a socket or a folder
    too_large,    // over the caller's bound
    unreadable,   // the open or a read failed
};

struct FileReadError {
    FileReadFault fault;
    std::string text;  // names the path and what is wrong with it
};

// Succeeds when `path` names a regular file that can be opened for reading.
std::expected<void, FileReadError> check_regular_file(const std::filesystem::path& path);

// The whole content of the regular file at `path`, when it holds at most
// `limit` bytes.
std::expected<std::string, FileReadError> read_regular_file(const std::filesystem::path& path, std::uint64_t limit);
