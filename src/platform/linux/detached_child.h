#pragma once
// Programs started for an effect (a sound, a settings window): started with
// an argument vector, never through a shell, and never waited for.
#include <expected>
#include <string>
#include <sys/types.h>
#include <vector>

// Starts `argv[0]` (looked up in PATH) with `argv`, inheriting standard input,
// output and error. A thread of its own collects the ended child, so finished
// processes do not accumulate; no process-wide SIGCHLD handler is installed.
std::expected<pid_t, std::string> start_detached_child(const std::vector<std::string>& argv);
