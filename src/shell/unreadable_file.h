#pragma once
// A store that could not read its file must not silently write over it: the
// old bytes are moved aside first, so whatever the user had can be recovered.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "shell/regular_file.h"

// Whether a file (or a link) is at `path`, one that a write there would replace.
bool stored_file_present(const std::filesystem::path& path);

// The bytes of a store's file at `path`, nothing when no file is there, and
// the error (logged with `tag` in front) when what is there cannot be read
// as a regular file of at most `limit` bytes.
std::expected<std::optional<std::string>, FileReadError> read_stored_file(const std::filesystem::path& path,
                                                                          std::uint64_t limit, std::string_view tag);

// Renames the file at `path` to "<name>.unreadable-<UTC time>" in the same
// folder, never over an earlier copy, and logs one line naming the copy with
// `tag` in front. The error text says why the file could not be kept.
std::expected<void, std::string> keep_unreadable_file(const std::filesystem::path& path, std::string_view tag);
