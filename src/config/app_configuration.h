#pragma once
// The compiled-in application configuration: identity, windows, tray icon and
// the settings of the updater service.
#include <optional>
#include <string>
#include <vector>

#include "core/window_definition.h"

struct TrayIconDefinition {
    std::string icon_file;
    bool template_image = true;
    std::optional<std::string> id;  // none: the shell names the icon "main"
    bool menu_on_left_click = true;
};

struct UpdaterSettings {
    std::vector<std::string> endpoints;
    std::string pubkey;  // base64 of the minisign public-key file text
};

struct AppConfiguration {
    std::string product_name;
    std::string version;
    std::string identifier;
    std::vector<WindowDefinition> windows;
    TrayIconDefinition tray_icon;
    bool private_window_interfaces = true;  // the transparent indicator needs them
    bool global_script_interface = true;    // every page gets the bridge before its own scripts
    std::optional<std::string> content_security_policy;
    std::string frontend_folder;
    std::vector<std::string> bundle_icons;
    UpdaterSettings updater;
};
