#pragma once
#include <expected>
#include <filesystem>
#include <string>

// The path of the running program's executable file. After that file was
// replaced (an installed update), this is the path of the new file, not of the
// deleted one the process still runs from.
std::expected<std::filesystem::path, std::string> running_executable_path();
