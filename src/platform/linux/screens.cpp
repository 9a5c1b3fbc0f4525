#include "platform/screens.h"

#include <chrono>
#include <functional>
#include <future>
#include <gtk/gtk.h>
#include <memory>
#include <sys/syscall.h>
#include <unistd.h>

// GdkMonitor geometry and workarea, turned into the macOS description: points
// (GDK's application pixels), y up from the primary monitor's bottom edge.
// GDK is touched only on the thread that runs the main loop.

namespace {
using Answer = std::expected<std::vector<ScreenFrames>, std::string>;

// A main loop that does not answer in this time counts as no display, so a
// worker never hangs on a loop that is not running.
constexpr auto MAIN_LOOP_ANSWER_LIMIT = std::chrono::seconds(5);

bool on_main_thread() { return syscall(SYS_gettid) == getpid(); }

struct Handover {
    std::function<Answer()> work;
    std::promise<Answer> answer;
};

gboolean run_handover(gpointer data) {
    auto& handover = *static_cast<std::shared_ptr<Handover>*>(data);
    handover->answer.set_value(handover->work());
    return G_SOURCE_REMOVE;
}

void drop_handover(gpointer data) { delete static_cast<std::shared_ptr<Handover>*>(data); }

Answer on_gtk_thread(std::function<Answer()> work) {
    if (on_main_thread()) return work();
    auto handover = std::make_shared<Handover>();
    handover->work = std::move(work);
    auto future = handover->answer.get_future();
    // An idle source runs on the thread that iterates the default context.
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, run_handover, new std::shared_ptr<Handover>(handover), drop_handover);
    g_source_attach(source, nullptr);
    g_source_unref(source);
    if (future.wait_for(MAIN_LOOP_ANSWER_LIMIT) != std::future_status::ready) {
        return std::unexpected(std::string("the main loop did not answer"));
    }
    return future.get();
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

std::expected<std::vector<ScreenFrames>, std::string> screens() { return on_gtk_thread(read_screens); }
