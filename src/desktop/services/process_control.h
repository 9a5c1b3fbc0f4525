#pragma once
// Control over the program's own process.
#include <expected>
#include <string>

// Replaces the running process with a fresh start of the executable file at
// the running program's path (the updated one after an update was installed)
// with the original arguments. Returns only when that cannot be done.
std::expected<void, std::string> restart_process();
