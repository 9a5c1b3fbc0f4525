#pragma once
// System notifications through the desktop's notification daemon, as the
// application "Quendrava". Callable from any thread.
#include <expected>
#include <string>
#include <string_view>

// Shows one notification. Fails at once, without waiting, when no daemon
// answers on the session bus.
std::expected<void, std::string> show_desktop_notification(std::string_view title,
                                                           std::string_view body);

// Whether notifications can be shown: a notification daemon answers.
bool notification_daemon_available();
