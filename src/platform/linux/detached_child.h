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

// The same, with the start itself made on that thread: the caller does not
// wait for the spawn either, which from a process this large takes
// milliseconds. A program that cannot be started is skipped silently; the
// error is only for a thread that could not be had.
std::expected<void, std::string> start_detached_child_in_background(std::vector<std::string> argv);
