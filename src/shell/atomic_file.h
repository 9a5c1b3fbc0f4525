#pragma once
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// Replaces the file's content by writing a temporary file in the same folder
// and renaming it over the old one, so a crash or full disk mid-write leaves
// the old content intact. The new file keeps the old one's mode unless
// `mode` is given. The error text says what failed.
std::expected<void, std::string> write_file_atomically(const std::filesystem::path& path,
                                                       std::string_view content,
                                                       std::optional<unsigned> mode = std::nullopt);

// The name of the file that a temporary file of write_file_atomically would
// have replaced ("settings.json" for ".settings.json.a1B2c3"), or nothing
// when `temporary_name` is not of that form.
std::optional<std::string_view> file_replaced_by_temporary(std::string_view temporary_name);

// Writes all of `content` to the open file descriptor, retrying after
// interruptions; false (errno set) on a write error.
bool write_all(int fd, std::string_view content);

// The whole file as bytes, or nothing when it is missing or unreadable.
std::expected<std::string, std::string> read_whole_file(const std::filesystem::path& path);
