#include "platform/notifications.h"

#include <atomic>

#include "platform/fake/fake_calls.h"
#include "platform/fake/notifications_fake.h"

namespace {
std::atomic<bool> UNAVAILABLE{false};
}

void fake_notifications_unavailable(bool unavailable) { UNAVAILABLE = unavailable; }

std::expected<void, std::string> show_desktop_notification(std::string_view title, std::string_view body) {
    if (UNAVAILABLE) return std::unexpected(std::string("cannot show the notification: no daemon"));
    record_fake_call("notification " + std::string(title) + ": " + std::string(body));
    return {};
}

bool notification_daemon_available() { return !UNAVAILABLE; }
