// The window operations that floating windows such as the recording indicator
// need: monitors, positions in physical pixels, keep-above, click-through.
#include <fmt/core.h>

#include "desktop/gtk_desktop_app.h"
#include "desktop/main_thread.h"

namespace {
constexpr const char* IGNORES_CURSOR = "quendrava-ignores-cursor";
constexpr const char* WATCHES_MAP = "quendrava-watches-map";

void apply_input_shape(GdkWindow* window, bool ignore) {
    if (ignore) {
        // An empty input shape: the X server hands every pointer event to the window below.
        cairo_region_t* nothing = cairo_region_create();
        gdk_window_input_shape_combine_region(window, nothing, 0, 0);
        cairo_region_destroy(nothing);
    } else {
        gdk_window_input_shape_combine_region(window, nullptr, 0, 0);
    }
}

// The window manager frames a window anew each time it is shown, and copies
// the input shape to its frame only when told of a change. A shape set while
// the show was still on its way would leave the frame catching the clicks, so
// it is set once more when the window is mapped.
gboolean on_mapped(GtkWidget* widget, GdkEvent*, gpointer) {
    if (g_object_get_data(G_OBJECT(widget), IGNORES_CURSOR)) apply_input_shape(gtk_widget_get_window(widget), true);
    return FALSE;
}
}  // namespace

std::expected<std::vector<Monitor>, std::string> GtkDesktopApp::available_monitors() {
    return run_on_main_and_wait([]() -> std::expected<std::vector<Monitor>, std::string> {
        GdkDisplay* display = gdk_display_get_default();
        if (!display) return std::unexpected(std::string("no display is open"));
        std::vector<Monitor> monitors;
        int count = gdk_display_get_n_monitors(display);
        for (int i = 0; i < count; ++i) {
            GdkMonitor* monitor = gdk_display_get_monitor(display, i);
            GdkRectangle geometry;
            gdk_monitor_get_geometry(monitor, &geometry);
            // GDK gives application pixels; the device has `scale` physical pixels for each.
            int scale = gdk_monitor_get_scale_factor(monitor);
            monitors.push_back({
                .x = geometry.x * scale,
                .y = geometry.y * scale,
                .width = static_cast<std::uint32_t>(geometry.width * scale),
                .height = static_cast<std::uint32_t>(geometry.height * scale),
                .scale_factor = static_cast<double>(scale),
            });
        }
        return monitors;
    });
}

std::expected<void, std::string> GtkDesktopApp::set_window_position(std::string_view label, std::int32_t x,
                                                                    std::int32_t y) {
    return with_window(label, [x, y](PageWindow& w) {
        int scale = gtk_widget_get_scale_factor(GTK_WIDGET(w.window));
        gtk_window_move(w.window, x / scale, y / scale);
    });
}

std::expected<void, std::string> GtkDesktopApp::set_window_always_on_top(std::string_view label, bool on_top) {
    return with_window(label, [on_top](PageWindow& w) { gtk_window_set_keep_above(w.window, on_top); });
}

std::expected<void, std::string> GtkDesktopApp::set_window_ignore_cursor_events(std::string_view label,
                                                                                bool ignore) {
    std::expected<void, std::string> outcome;
    auto found = with_window(label, [&](PageWindow& w) {
        GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(w.window));
        if (!gdk_window) {
            outcome = std::unexpected(fmt::format("window {} is not realised", w.label));
            return;
        }
        GObject* widget = G_OBJECT(w.window);
        g_object_set_data(widget, IGNORES_CURSOR, GINT_TO_POINTER(ignore));
        if (!g_object_get_data(widget, WATCHES_MAP)) {
            g_signal_connect(widget, "map-event", G_CALLBACK(on_mapped), nullptr);
            g_object_set_data(widget, WATCHES_MAP, GINT_TO_POINTER(1));
        }
        apply_input_shape(gdk_window, ignore);
    });
    if (!found) return found;
    return outcome;
}

std::expected<std::string, std::string> GtkDesktopApp::window_page_address(std::string_view label) {
    std::expected<std::string, std::string> address = std::unexpected(std::string("no page loaded"));
    auto found = with_window(label, [&](PageWindow& w) {
        if (const char* uri = webkit_web_view_get_uri(w.view)) address = std::string(uri);
    });
    if (!found) return std::unexpected(found.error());
    return address;
}
