#include "desktop/services/process_control.h"

#include <cerrno>
#include <cstring>
#include <linux/close_range.h>
#include <unistd.h>
#include <vector>

#include "desktop/services/running_executable.h"
#include "shell/atomic_file.h"

namespace {

// /proc/self/cmdline holds the arguments, each ended by a NUL byte.
std::vector<std::string> original_arguments() {
    std::vector<std::string> arguments;
    auto text = read_whole_file("/proc/self/cmdline");
    if (!text) return arguments;
    std::size_t start = 0;
    while (start < text->size()) {
        std::size_t end = text->find('\0', start);
        if (end == std::string::npos) end = text->size();
        arguments.push_back(text->substr(start, end - start));
        start = end + 1;
    }
    return arguments;
}

}  // namespace

std::expected<void, std::string> restart_process() {
    // The path, not /proc/self/exe: after an update that link still names the
    // old, deleted file.
    auto executable = running_executable_path();
    if (!executable) return std::unexpected(executable.error());
    auto arguments = original_arguments();
    if (arguments.empty()) arguments.push_back(executable->string());

    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);

    // The new program must not inherit the old one's display, bus and
    // single-instance connections, or it would find itself already running.
    ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    ::execv(executable->c_str(), argv.data());
    return std::unexpected("cannot restart " + executable->string() + ": " + std::strerror(errno));
}
