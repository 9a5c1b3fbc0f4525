#include "platform/screens.h"

#include <functional>
#include <gtk/gtk.h>
#include <memory>

#include "platform/linux/gtk_main_thread.h"

// GdkMonitor geometry and workarea, turned into the macOS description: points
// (GDK's application pixels), y up from the primary monitor's bottom edge.
// GDK is touched only on the thread that runs the main loop.

namespace {
using Answer = std::expected<std::vector<ScreenFrames>, std::string>;

Answer on_main_loop(std::function<Answer()> work) {
    return on_gtk_thread<std::vector<ScreenFrames>>(std::move(work), "the main loop did not answer");
}

ScreenRect flipped(const GdkRectangle& area, const GdkRectangle& primary) {
    return {
        .x = static_cast<double>(area.x - primary.x),
        .y = static_cast<double>((primary.y + primary.height) - (area.y + area.height)),
        .width = static_cast<double>(area.width),
        .height = static_cast<double>(area.height),
    };
}

Answer read_screens() {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return std::unexpected(std::string("no display is open"));
    int count = gdk_display_get_n_monitors(display);
    if (count <= 0) return std::vector<ScreenFrames>{};

    std::vector<GdkMonitor*> ordered;
    GdkMonitor* primary = gdk_display_get_primary_monitor(display);
    if (!primary) primary = gdk_display_get_monitor(display, 0);
    ordered.push_back(primary);
    for (int i = 0; i < count; ++i) {
        GdkMonitor* monitor = gdk_display_get_monitor(display, i);
        if (monitor != primary) ordered.push_back(monitor);
    }

    GdkRectangle primary_geometry;
    gdk_monitor_get_geometry(primary, &primary_geometry);
    std::vector<ScreenFrames> frames;
    for (GdkMonitor* monitor : ordered) {
        GdkRectangle geometry, workarea;
        gdk_monitor_get_geometry(monitor, &geometry);
        gdk_monitor_get_workarea(monitor, &workarea);
        frames.push_back({flipped(geometry, primary_geometry), flipped(workarea, primary_geometry)});
    }
    return frames;
}
}  // namespace

std::expected<std::vector<ScreenFrames>, std::string> screens() { return on_main_loop(read_screens); }
