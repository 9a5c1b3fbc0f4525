#include "shell/indicator.h"

#include <fmt/core.h>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/window_definition.h"
#include "platform/screens.h"
#include "shell/indicator_placement.h"

namespace {
constexpr const char* FIRST_INDICATOR = "indicator";
// Windows for further monitors that a hide still looks at.
constexpr int LAST_HIDDEN_INDICATOR = 7;

std::string indicator_label(std::size_t monitor_index) {
    if (monitor_index == 0) return FIRST_INDICATOR;
    return fmt::format("indicator-{}", monitor_index);
}

// A development build's pages come from a server; the new pill shows the same.
std::string further_indicator_page(DesktopApp& app) {
    auto address = app.window_page_address(FIRST_INDICATOR);
    if (address && address->starts_with("http")) return *address;
    return indicator_window_definition().page;
}

std::expected<void, std::string> create_further_indicator(DesktopApp& app, const std::string& label) {
    WindowDefinition definition = indicator_window_definition();
    definition.label = label;
    definition.page = further_indicator_page(app);
    definition.create_at_start = false;
    return app.create_window(definition);
}
}  // namespace

void show_indicator(const AppHandle& handle) {
    DesktopApp& app = *handle.app;
    if (!app.has_window(FIRST_INDICATOR)) {
        log_line("[Indicator] Window not found!");
        return;
    }
    auto monitors = app.available_monitors();
    if (!monitors || monitors->empty()) {
        log_line("[Indicator] No monitors found!");
        return;
    }
    log_line("[Indicator] Showing on {} monitor(s)", monitors->size());

    // Unknown screens leave every monitor at the default offset.
    auto known_screens = screens();
    std::vector<ScreenFrames> frames = known_screens ? std::move(*known_screens) : std::vector<ScreenFrames>{};

    for (std::size_t i = 0; i < monitors->size(); ++i) {
        const Monitor& monitor = (*monitors)[i];
        std::int32_t offset = indicator_bottom_offset(monitor, frames);
        log_line("[Indicator] Monitor {}: bottom_offset={}px", i, offset);
        IndicatorPosition position = indicator_position(monitor, offset);

        std::string label = indicator_label(i);
        if (i > 0 && !app.has_window(label)) {
            if (auto created = create_further_indicator(app, label); !created) {
                log_line("[Indicator] Failed to create window {}: {}", label, created.error());
                continue;
            }
        }
        // Each step is worth trying even when the one before failed.
        (void)app.set_window_position(label, position.x, position.y);
        (void)app.show_window(label);
        (void)app.set_window_always_on_top(label, true);
        (void)app.set_window_ignore_cursor_events(label, true);
    }
}

void hide_indicator(const AppHandle& handle) {
    DesktopApp& app = *handle.app;
    if (app.has_window(FIRST_INDICATOR)) (void)app.hide_window(FIRST_INDICATOR);
    for (int n = 1; n <= LAST_HIDDEN_INDICATOR; ++n) {
        std::string label = indicator_label(static_cast<std::size_t>(n));
        if (app.has_window(label)) (void)app.hide_window(label);
    }
    log_line("[Indicator] Hidden");
}
