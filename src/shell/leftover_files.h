#pragma once
// Temporary files that an interrupted atomic write (a crash, a killed
// download) leaves behind are never renamed into place: they only take room.
#include <filesystem>
#include <functional>
#include <string_view>

// Removes from `folder` every regular file named like a temporary file of
// write_file_atomically whose target name `is_ours` accepts, logging each one.
// Anything else in the folder is left alone; failures are ignored.
void remove_leftover_temporary_files(const std::filesystem::path& folder,
                                     const std::function<bool(std::string_view target)>& is_ours);
