#include "config/generated_context.h"

#include <charconv>

#include "config/page_bridge_script.h"

extern const unsigned char WINDOW_ICON_RGBA[32 * 32 * 4];
extern const unsigned char TRAY_IMAGE_RGBA[512 * 512 * 4];

namespace {
constexpr std::string_view VERSION = "0.2.0";
}

std::optional<PackageVersion> parse_package_version(std::string_view text) {
    PackageVersion version;
    unsigned* parts[] = {&version.major, &version.minor, &version.patch};
    const char* at = text.data();
    const char* end = text.data() + text.size();
    for (std::size_t i = 0; i < 3; ++i) {
        if (i > 0) {
            if (at == end || *at != '.') return std::nullopt;
            ++at;
        }
        auto [next, error] = std::from_chars(at, end, *parts[i]);
        if (error != std::errc{} || next == at) return std::nullopt;
        at = next;
    }
    if (at != end) return std::nullopt;
    return version;
}

GeneratedContext generated_context(PageAssetTable page_assets) {
    AppConfiguration configuration{
        .product_name = "Quendrava",
        .version = std::string(VERSION),
        .identifier = "io.quendrava.app",
        .windows = {main_window_definition(), indicator_window_definition()},
        .tray_icon = {.icon_file = "icons/icon.png", .template_image = true, .id = std::nullopt, .menu_on_left_click = true},
        .content_security_policy = std::nullopt,
        .frontend_folder = "../dist",
        .bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                         "icons/icon.ico"},
        .updater = {.endpoints = {QUENDRAVA_UPDATE_ENDPOINT}, .pubkey = QUENDRAVA_UPDATE_PUBKEY},
    };
    return {
        .configuration = std::move(configuration),
        .page_assets = page_assets,
        .default_window_icon = {32, 32, WINDOW_ICON_RGBA},
        .tray_image = {512, 512, TRAY_IMAGE_RGBA},
        .package =
            {
                .name = "Quendrava",
                // A fixed, well-formed text: the fallback never applies.
                .version = parse_package_version(VERSION).value_or(PackageVersion{}),
                .authors = "Your Team",
                .description = "Quendrava — AI voice-to-text dictation for desktop",
                .package_name = "quendrava",
            },
        .page_permissions = page_permission_table(),
        .page_scripts = {std::string(PAGE_BRIDGE_SCRIPT)},
    };
}
