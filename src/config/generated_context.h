#pragma once
// The one record the desktop shell is built from: everything here is fixed
// when the program is compiled.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/app_configuration.h"
#include "config/page_asset_table.h"
#include "config/page_permissions.h"
#include "config/rgba_image.h"

struct PackageVersion {
    unsigned major = 0;
    unsigned minor = 0;
    unsigned patch = 0;
    auto operator<=>(const PackageVersion&) const = default;
};

struct PackageMetadata {
    std::string name;
    PackageVersion version;
    std::string authors;
    std::string description;
    std::string package_name;
};

struct GeneratedContext {
    AppConfiguration configuration;
    PageAssetTable page_assets;
    RgbaImage default_window_icon;  // 32 x 32
    RgbaImage tray_image;           // 512 x 512
    PackageMetadata package;
    PagePermissionTable page_permissions;
    // Run in every page before its own scripts: the bridge object.
    std::vector<std::string> page_scripts;
};

GeneratedContext generated_context(PageAssetTable page_assets);

// "major.minor.patch"; nothing for any other text.
std::optional<PackageVersion> parse_package_version(std::string_view text);
