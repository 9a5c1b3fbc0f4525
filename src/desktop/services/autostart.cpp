#include "desktop/services/autostart.h"

#include <cstdlib>
#include <fmt/core.h>
#include <sstream>
#include <system_error>

#include "core/log.h"
#include "desktop/services/running_executable.h"
#include "shell/app_data.h"
#include "shell/atomic_file.h"

namespace {

constexpr std::string_view ENTRY_FILE_NAME = "io.quendrava.app.desktop";

std::filesystem::path autostart_folder() {
    const char* config_home = std::getenv("XDG_CONFIG_HOME");
    // The XDG rules ignore a relative XDG_CONFIG_HOME.
    if (config_home && config_home[0] == '/') return std::filesystem::path(config_home) / "autostart";
    // Without any home folder the entry lands in the working directory, as the
    // data folder does.
    return home_folder().value_or(".") / ".config" / "autostart";
}

// Desktop-entry Exec values quote arguments with double quotes and escape
// ", `, $ and \ inside them; a literal % is written %%.
std::string quote_exec_argument(const std::string& argument) {
    std::string quoted = "\"";
    for (char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted.push_back('\\');
        if (c == '%') quoted.push_back('%');
        quoted.push_back(c);
    }
    quoted.push_back('"');
    return quoted;
}

// Desktop-entry string values escape backslashes and control characters;
// this applies on top of the Exec quoting (so a literal $ becomes \\$).
std::string escape_string_value(const std::string& value) {
    std::string escaped;
    for (char c : value) {
        switch (c) {
            case '\\': escaped += "\\\\"; break;
            case '\n': escaped += "\\n"; break;
            case '\t': escaped += "\\t"; break;
            case '\r': escaped += "\\r"; break;
            default: escaped.push_back(c);
        }
    }
    return escaped;
}

std::string exec_value(const std::filesystem::path& executable) {
    return escape_string_value(quote_exec_argument(executable.string()));
}

// A switched-off entry stays, marked Hidden as the XDG rules have it: it
// keeps the user's choice, so start-up does not switch it on again.
std::string entry_text(const std::filesystem::path& executable, bool enabled) {
    return fmt::format(
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=Quendrava\n"
        "Comment=Push-to-talk dictation\n"
        "Exec={}\n"
        "Terminal=false\n"
        "{}",
        exec_value(executable), enabled ? "X-GNOME-Autostart-enabled=true\n" : "Hidden=true\n");
}

// The value of `key` in the [Desktop Entry] group, if present.
std::optional<std::string> entry_value(const std::string& text, std::string_view key) {
    std::istringstream lines(text);
    std::string line;
    bool in_main_group = false;
    while (std::getline(lines, line)) {
        if (line.starts_with('[')) {
            in_main_group = line == "[Desktop Entry]";
            continue;
        }
        if (!in_main_group || !line.starts_with(key)) continue;
        std::string_view rest = std::string_view(line).substr(key.size());
        while (rest.starts_with(' ')) rest.remove_prefix(1);
        if (!rest.starts_with('=')) continue;
        rest.remove_prefix(1);
        while (rest.starts_with(' ')) rest.remove_prefix(1);
        return std::string(rest);
    }
    return std::nullopt;
}

std::expected<void, std::string> write_entry(bool enabled) {
    auto executable = running_executable_path();
    if (!executable) return std::unexpected(executable.error());
    auto folder = autostart_folder();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return std::unexpected(fmt::format("cannot create {}: {}", folder.string(), error.message()));
    return write_file_atomically(autostart_entry_path(), entry_text(*executable, enabled));
}

// Whether the user switched the entry off (here or in the desktop's own
// settings), whichever copy of the program it names.
bool switched_off_by_the_user() {
    auto text = read_whole_file(autostart_entry_path());
    if (!text) return false;
    return entry_value(*text, "Hidden") == "true" || entry_value(*text, "X-GNOME-Autostart-enabled") == "false";
}
}  // namespace

std::filesystem::path autostart_entry_path() { return autostart_folder() / ENTRY_FILE_NAME; }

std::expected<bool, std::string> is_autostart_enabled() {
    auto path = autostart_entry_path();
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
        if (error) return std::unexpected(fmt::format("cannot check {}: {}", path.string(), error.message()));
        return false;
    }
    if (!std::filesystem::is_regular_file(path, error))
        return std::unexpected(fmt::format("cannot read {}: not a regular file", path.string()));
    auto text = read_whole_file(path);
    if (!text) return std::unexpected(text.error());
    auto executable = running_executable_path();
    if (!executable) return std::unexpected(executable.error());
    // An entry for another copy of the program, or one the user switched off,
    // does not start this one.
    if (entry_value(*text, "Hidden") == "true") return false;
    if (entry_value(*text, "X-GNOME-Autostart-enabled") == "false") return false;
    return entry_value(*text, "Exec") == exec_value(*executable);
}

std::expected<void, std::string> enable_autostart() { return write_entry(true); }

std::expected<void, std::string> disable_autostart() { return write_entry(false); }

void ensure_launch_at_login() {
    auto enabled = is_autostart_enabled();
    if (!enabled) {
        log_line("[Startup] Autostart check failed: {}", enabled.error());
        return;
    }
    if (*enabled) {
        log_line("[Startup] Autostart already enabled");
        return;
    }
    // Only the first start turns it on; after that the user's choice stands.
    if (switched_off_by_the_user()) {
        log_line("[Startup] Autostart left off — switched off by the user");
        return;
    }
    if (auto done = enable_autostart(); done) {
        log_line("[Startup] Autostart enabled — Quendrava will launch on login");
    } else {
        log_line("[Startup] Failed to enable autostart: {}", done.error());
    }
}
