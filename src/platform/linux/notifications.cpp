#include "platform/notifications.h"

#include <libnotify/notify.h>
#include <mutex>

namespace {

// libnotify builds its bus proxy lazily without a lock: one caller at a time.
std::mutex NOTIFY_MUTEX;

void init_once() {
    static std::once_flag once;
    std::call_once(once, [] { notify_init("Quendrava"); });
}

}  // namespace

std::expected<void, std::string> show_desktop_notification(std::string_view title,
                                                           std::string_view body) {
    std::lock_guard guard(NOTIFY_MUTEX);
    init_once();
    std::string title_text(title), body_text(body);
    NotifyNotification* notification = notify_notification_new(title_text.c_str(), body_text.c_str(), nullptr);
    GError* error = nullptr;
    gboolean shown = notify_notification_show(notification, &error);
    g_object_unref(notification);
    if (shown) return {};
    std::string message = error ? error->message : "the notification daemon refused it";
    if (error) g_error_free(error);
    return std::unexpected("cannot show the notification: " + message);
}

bool notification_daemon_available() {
    std::lock_guard guard(NOTIFY_MUTEX);
    init_once();
    char* name = nullptr;
    char* vendor = nullptr;
    char* version = nullptr;
    char* spec_version = nullptr;
    bool answered = notify_get_server_info(&name, &vendor, &version, &spec_version);
    g_free(name);
    g_free(vendor);
    g_free(version);
    g_free(spec_version);
    return answered;
}
