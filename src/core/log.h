#pragma once
// The one way the program writes its tagged log lines: one line each on
// standard error, formatted with fmt's "{}" placeholders.
#include <cstdio>
#include <fmt/core.h>

template <typename... Args>
void log_line(fmt::format_string<Args...> format, Args&&... args) {
    std::string line = fmt::format(format, std::forward<Args>(args)...);
    line.push_back('\n');
    // One write per line so lines from different threads do not interleave.
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}
