#include "desktop/tray_actions.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <string>

#include "core/log.h"

namespace {
void on_action(GSimpleAction* action, GVariant*, gpointer data) {
    const auto* menu = static_cast<const TrayMenu*>(data);
    if (menu->on_menu) menu->on_menu(g_action_get_name(G_ACTION(action)));
}

// An XEmbed tray manager owns the _NET_SYSTEM_TRAY_S<screen> selection.
bool system_tray_runs() {
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display)) return false;
    Display* x_display = GDK_DISPLAY_XDISPLAY(display);
    std::string selection = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(x_display));
    return XGetSelectionOwner(x_display, XInternAtom(x_display, selection.c_str(), False)) != None;
}

void log_unless_a_tray_host(bool watcher_runs, const char* application_id) {
    if (watcher_runs || system_tray_runs()) return;
    log_line("[Tray] No tray host answers — the tray icon is not shown. Show the window with "
             "\"gapplication action {} show\", quit with \"gapplication action {} quit\"",
             application_id, application_id);
}

void on_watcher_answer(GObject* bus, GAsyncResult* result, gpointer data) {
    g_autofree char* application_id = static_cast<char*>(data);
    g_autoptr(GError) error = nullptr;
    g_autoptr(GVariant) reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
    gboolean watcher_runs = FALSE;
    if (reply) g_variant_get(reply, "(b)", &watcher_runs);
    log_unless_a_tray_host(watcher_runs, application_id);
}
}  // namespace

void export_tray_actions(GApplication* application, const TrayMenu& menu) {
    for (const auto& item : menu.items) {
        g_autoptr(GSimpleAction) action = g_simple_action_new(item.id.c_str(), nullptr);
        g_signal_connect(action, "activate", G_CALLBACK(on_action), const_cast<TrayMenu*>(&menu));
        g_action_map_add_action(G_ACTION_MAP(application), G_ACTION(action));
    }
}

void report_missing_tray_host(GApplication* application) {
    const char* application_id = g_application_get_application_id(application);
    GDBusConnection* bus = g_application_get_dbus_connection(application);
    if (!bus) {
        log_unless_a_tray_host(false, application_id);
        return;
    }
    g_dbus_connection_call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "NameHasOwner", g_variant_new("(s)", "org.kde.StatusNotifierWatcher"),
                           G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, on_watcher_answer,
                           g_strdup(application_id));
}
