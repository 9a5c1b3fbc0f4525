#include <gtest/gtest.h>

#include <string>

#include "config/generated_context.h"
#include "config/page_bridge_script.h"

namespace {
const GeneratedContext& context() {
    static const GeneratedContext CONTEXT = generated_context(embedded_page_assets());
    return CONTEXT;
}

TEST(GeneratedContext, IdentityAndPackage) {
    const auto& c = context();
    EXPECT_EQ(c.configuration.product_name, "Quendrava");
    EXPECT_EQ(c.configuration.version, "0.2.0");
    EXPECT_EQ(c.configuration.identifier, "io.quendrava.app");
    EXPECT_FALSE(c.configuration.content_security_policy.has_value());
    EXPECT_TRUE(c.configuration.global_script_interface);
    EXPECT_EQ(c.package.name, "Quendrava");
    EXPECT_EQ(c.package.version, (PackageVersion{0, 2, 0}));
    EXPECT_EQ(c.package.authors, "Your Team");
    EXPECT_EQ(c.package.description, "Quendrava — AI voice-to-text dictation for desktop");
    EXPECT_EQ(c.package.package_name, "quendrava");
    EXPECT_EQ(c.configuration.bundle_icons.front(), "icons/32x32.png");
    EXPECT_EQ(c.configuration.bundle_icons.size(), 5u);
    // The record keeps the table it was handed.
    EXPECT_EQ(c.page_assets.entries().data(), embedded_page_assets().entries().data());
}

TEST(GeneratedContext, WindowsMainThenIndicatorWithTheirDefinitions) {
    const auto& windows = context().configuration.windows;
    ASSERT_EQ(windows.size(), 2u);
    const auto& main = windows[0];
    const auto& indicator = windows[1];
    EXPECT_EQ(main.label, "main");
    EXPECT_EQ(main.page, "index.html");
    EXPECT_EQ(main.title, "Quendrava");
    EXPECT_EQ(main.size, (WindowSize{1080, 740}));
    EXPECT_EQ(main.minimum_size, (WindowSize{860, 580}));
    EXPECT_TRUE(main.create_at_start && main.visible && main.focus && main.resizable && main.decorations &&
                main.shadow);
    EXPECT_FALSE(main.transparent || main.always_on_top || main.skip_taskbar);

    EXPECT_EQ(indicator.label, "indicator");
    EXPECT_EQ(indicator.page, "overlay.html");
    EXPECT_EQ(indicator.size, (WindowSize{160, 34}));
    EXPECT_FALSE(indicator.minimum_size.has_value());
    EXPECT_TRUE(indicator.create_at_start && indicator.transparent && indicator.always_on_top &&
                indicator.skip_taskbar);
    EXPECT_FALSE(indicator.visible || indicator.focus || indicator.resizable || indicator.decorations ||
                 indicator.shadow);
}

TEST(GeneratedContext, TrayIconAndIconsDecodedAtBuildTime) {
    const auto& c = context();
    EXPECT_EQ(c.configuration.tray_icon.icon_file, "icons/icon.png");
    EXPECT_TRUE(c.configuration.tray_icon.template_image);
    EXPECT_FALSE(c.configuration.tray_icon.id.has_value());
    ASSERT_EQ(c.default_window_icon.width, 32);
    ASSERT_EQ(c.default_window_icon.pixels.size(), 4096u);
    ASSERT_EQ(c.tray_image.width, 512);
    ASSERT_EQ(c.tray_image.pixels.size(), 1048576u);
    // The mark sits on a rounded square: clear corners, an opaque middle.
    auto alpha = [](const RgbaImage& image, int x, int y) {
        return image.pixels[static_cast<std::size_t>((y * image.width + x) * 4 + 3)];
    };
    EXPECT_EQ(alpha(c.tray_image, 0, 0), 0);
    EXPECT_EQ(alpha(c.tray_image, 256, 256), 255);
    EXPECT_EQ(alpha(c.default_window_icon, 0, 0), 0);
    EXPECT_EQ(alpha(c.default_window_icon, 16, 16), 255);
}

std::string decode_base64(std::string_view text) {
    static const std::string ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned buffer = 0;
    int bits = 0;
    for (char c : text) {
        if (c == '=') break;
        auto value = ALPHABET.find(c);
        if (value == std::string::npos) return "<invalid>";
        buffer = (buffer << 6) | static_cast<unsigned>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((buffer >> bits) & 0xFF));
        }
    }
    return out;
}

TEST(GeneratedContext, UpdaterSettingsHaveTheDocumentedForm) {
    const auto& updater = context().configuration.updater;
    ASSERT_EQ(updater.endpoints.size(), 1u);
    EXPECT_TRUE(updater.endpoints[0].starts_with("https://"));
    EXPECT_TRUE(updater.endpoints[0].ends_with("/releases/latest/download/latest.json"));
    ASSERT_EQ(updater.pubkey.size(), 152u);
    auto file = decode_base64(updater.pubkey);
    ASSERT_EQ(file.size(), 114u);
    auto first_break = file.find('\n');
    ASSERT_EQ(first_break, 56u);
    EXPECT_TRUE(file.starts_with("untrusted comment: "));
    EXPECT_EQ(file.back(), '\n');
    auto key_line = file.substr(57, 56);
    EXPECT_EQ(decode_base64(key_line).size(), 42u);  // 2-byte algorithm, 8-byte id, 32-byte key
    EXPECT_TRUE(decode_base64(key_line).starts_with("Ed"));
}

TEST(PackageVersionParsing, AcceptsOnlyThreeNumbers) {
    EXPECT_EQ(parse_package_version("0.2.0"), (PackageVersion{0, 2, 0}));
    EXPECT_EQ(parse_package_version("10.20.30"), (PackageVersion{10, 20, 30}));
    for (const char* bad : {"", "0.2", "0.2.0.1", "a.b.c", "0..2", "0.2.x", " 0.2.0"}) {
        EXPECT_FALSE(parse_package_version(bad).has_value()) << bad;
    }
}

TEST(GeneratedContext, PagesGetTheBridgeScript) {
    const auto& scripts = context().page_scripts;
    ASSERT_EQ(scripts.size(), 1u);
    EXPECT_NE(scripts[0].find(PAGE_BRIDGE_EVENT), std::string::npos);
    EXPECT_NE(scripts[0].find("__quendrava_reply"), std::string::npos);
    EXPECT_NE(scripts[0].find("__quendrava_event"), std::string::npos);
}
}  // namespace
