#include "platform/settings_panes.h"

#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "core/log.h"
#include "platform/linux/detached_child.h"

// The settings programs of the common desktops, with the argument that opens
// the relevant page; the first one installed is used.

namespace {
struct SettingsProgram {
    const char* program;
    const char* page;  // null when the program opens on that page by itself
};

constexpr SettingsProgram ACCESSIBILITY_PROGRAMS[] = {
    {"gnome-control-center", "universal-access"},
    {"xfce4-accessibility-settings", nullptr},
    {"systemsettings", "kcm_access"},
    {"mate-at-properties", nullptr},
};

constexpr SettingsProgram KEYBOARD_PROGRAMS[] = {
    {"gnome-control-center", "keyboard"},
    {"xfce4-keyboard-settings", nullptr},
    {"systemsettings", "kcm_keyboard"},
    {"mate-keyboard-properties", nullptr},
};

bool installed(std::string_view program) {
    const char* path = std::getenv("PATH");
    if (!path) return false;
    std::string_view folders(path);
    while (!folders.empty()) {
        auto end = folders.find(':');
        std::string folder(folders.substr(0, end));
        if (!folder.empty() && access((folder + "/" + std::string(program)).c_str(), X_OK) == 0) return true;
        if (end == std::string_view::npos) break;
        folders.remove_prefix(end + 1);
    }
    return false;
}

std::span<const SettingsProgram> programs_for(SettingsPane pane) {
    if (pane == SettingsPane::accessibility) return ACCESSIBILITY_PROGRAMS;
    return KEYBOARD_PROGRAMS;
}

const char* pane_name(SettingsPane pane) {
    return pane == SettingsPane::accessibility ? "accessibility" : "input monitoring";
}
}  // namespace

void open_settings_pane(SettingsPane pane) {
    for (const auto& candidate : programs_for(pane)) {
        if (!installed(candidate.program)) continue;
        std::vector<std::string> argv{candidate.program};
        if (candidate.page) argv.emplace_back(candidate.page);
        (void)start_detached_child(argv);
        return;
    }
    log_line("[Settings] No settings program for {} on this desktop", pane_name(pane));
}
