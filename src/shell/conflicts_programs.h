#pragma once
// Running the helper programs that the conflict checks use (pgrep, pkill).
#include <expected>
#include <string>
#include <vector>

// Runs `argv[0]` (looked up in PATH) with `argv`, its output discarded, and
// waits for it: its exit status, or an error when it could not be run or was
// ended by a signal.
std::expected<int, std::string> run_program_and_wait(const std::vector<std::string>& argv);
