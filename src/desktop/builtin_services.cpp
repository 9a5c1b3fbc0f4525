#include "desktop/builtin_services.h"

#include <fmt/core.h>

#include "desktop/services/autostart.h"
#include "platform/notifications.h"
#include "desktop/services/process_control.h"
#include "desktop/services/updater.h"
#include "desktop/services/url_opener.h"

namespace {
using Result = std::expected<Json, std::string>;

Result null_or_error(const std::expected<void, std::string>& outcome) {
    if (!outcome) return std::unexpected(outcome.error());
    return Json(nullptr);
}

std::expected<std::string, std::string> text_arg(const Json& args, const char* key) {
    if (!args.is_object() || !args.contains(key) || !args[key].is_string()) {
        return std::unexpected(fmt::format("missing text argument {}", key));
    }
    return args[key].get<std::string>();
}

Result unknown(std::string_view service, std::string_view operation) {
    return std::unexpected(fmt::format("unknown operation {}.{}", service, operation));
}

Result app_service(const GeneratedContext& context, std::string_view operation) {
    const auto& configuration = context.configuration;
    if (operation == "name") return Json(configuration.product_name);
    if (operation == "identifier") return Json(configuration.identifier);
    if (operation == "version") return Json(configuration.version);
    return unknown("app", operation);
}

Result autostart_service(std::string_view operation) {
    if (operation == "is_enabled") {
        auto enabled = is_autostart_enabled();
        if (!enabled) return std::unexpected(enabled.error());
        return Json(*enabled);
    }
    if (operation == "enable") return null_or_error(enable_autostart());
    if (operation == "disable") return null_or_error(disable_autostart());
    return unknown("autostart", operation);
}


Result process_service(std::string_view operation) {
    // Returns only when the restart could not be done.
    if (operation == "restart") return null_or_error(restart_process());
    return unknown("process", operation);
}

Result opener_service(std::string_view operation, const Json& args) {
    if (operation != "open_url") return unknown("opener", operation);
    auto url = text_arg(args, "url");
    if (!url) return std::unexpected(url.error());
    return null_or_error(open_url(*url));
}

Result notification_service(std::string_view operation, const Json& args) {
    if (operation == "is_permission_granted") return Json(notification_daemon_available());
    if (operation == "request_permission") return Json(notification_daemon_available() ? "granted" : "denied");
    if (operation == "notify") {
        auto title = text_arg(args, "title");
        if (!title) return std::unexpected(title.error());
        auto body = args.is_object() && args.contains("body") && args["body"].is_string()
                        ? args["body"].get<std::string>()
                        : std::string();
        return null_or_error(show_desktop_notification(*title, body));
    }
    return unknown("notification", operation);
}
}  // namespace

bool builtin_service_may_block(std::string_view service) { return service != "app"; }

bool builtin_service_is_awaited(std::string_view service) { return service == "updater"; }

Task<std::expected<Json, std::string>> call_awaited_builtin_service(std::string service, std::string operation) {
    if (service != "updater") co_return std::unexpected(fmt::format("unknown service {}", service));
    if (operation == "check") {
        auto update = co_await check_and_remember_update();
        if (!update) co_return std::unexpected(update.error());
        if (!*update) co_return Json(nullptr);
        co_return Json{{"version", (*update)->version}, {"notes", (*update)->notes}, {"date", (*update)->pub_date}};
    }
    if (operation == "download_and_install") co_return null_or_error(co_await download_and_install_remembered_update());
    if (operation == "download") co_return null_or_error(co_await download_remembered_update());
    if (operation == "install") co_return null_or_error(co_await on_blocking_pool(install_remembered_update));
    co_return unknown("updater", operation);
}

std::expected<Json, std::string> call_builtin_service(const GeneratedContext& context, std::string_view service,
                                                      std::string_view operation, const Json& args) {
    if (service == "app") return app_service(context, operation);
    if (service == "autostart") return autostart_service(operation);
    if (service == "process") return process_service(operation);
    if (service == "opener") return opener_service(operation, args);
    if (service == "notification") return notification_service(operation, args);
    return std::unexpected(fmt::format("unknown service {}", service));
}
