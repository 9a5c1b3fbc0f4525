#include "platform/activity.h"

#include <gio/gunixfdlist.h>
#include <gtk/gtk.h>

namespace {

// NSActivityIdleSystemSleepDisabled: the one bit with a Linux counterpart,
// logind's "idle" inhibitor (it does not stop a suspend the user asks for).
constexpr std::uint64_t IDLE_SYSTEM_SLEEP_DISABLED = 1ULL << 20;
constexpr int LOGIND_TIMEOUT_MS = 2000;

// The inhibitor holds as long as the returned descriptor is open; it is kept
// open for the life of the process on purpose.
bool inhibit_through_logind(const std::string& reason) {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
    if (!bus) {
        g_clear_error(&error);
        return false;
    }
    GUnixFDList* descriptors = nullptr;
    GVariant* reply = g_dbus_connection_call_with_unix_fd_list_sync(
        bus, "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "Inhibit",
        g_variant_new("(ssss)", "idle", "Quendrava", reason.c_str(), "block"), G_VARIANT_TYPE("(h)"),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, LOGIND_TIMEOUT_MS, nullptr, &descriptors, nullptr, &error);
    g_object_unref(bus);
    if (!reply) {
        g_clear_error(&error);
        return false;
    }
    gint32 index = -1;
    g_variant_get(reply, "(h)", &index);
    g_variant_unref(reply);
    int fd = descriptors ? g_unix_fd_list_get(descriptors, index, nullptr) : -1;
    if (descriptors) g_object_unref(descriptors);
    return fd >= 0;
}

// The desktop session's own inhibitor (GNOME session manager or the portal),
// when the program runs as a GtkApplication.
bool inhibit_through_gtk(const std::string& reason) {
    GApplication* application = g_application_get_default();
    if (!application || !GTK_IS_APPLICATION(application)) return false;
    return gtk_application_inhibit(GTK_APPLICATION(application), nullptr, GTK_APPLICATION_INHIBIT_IDLE,
                                   reason.c_str()) != 0;
}

}  // namespace

ProcessActivity begin_process_activity(std::uint64_t options, std::string_view reason) {
    if ((options & IDLE_SYSTEM_SLEEP_DISABLED) == 0) return {"none"};
    std::string text(reason);
    if (inhibit_through_logind(text)) return {"logind"};
    if (inhibit_through_gtk(text)) return {"gtk"};
    return {"none"};
}
