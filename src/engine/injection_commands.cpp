#include "engine/injection_commands.h"

#include "engine/app_context.h"
#include "engine/injection.h"
#include "platform/permissions.h"
#include "platform/settings_panes.h"

std::expected<Json, std::string> inject_text_command(const AppHandle& app, std::string_view text) {
    OtherWindow before = app.app->last_other_window();
    if (before.id != 0) remember_previous_window(before.id, before.identifier);
    refocus_previous_app();
    auto pasted = inject_text(text);
    if (!pasted) return std::unexpected(pasted.error().text);
    return Json(nullptr);
}

Json open_accessibility_settings_command() {
    open_accessibility_settings();
    return nullptr;
}

Json check_accessibility_permission_command() { return accessibility_trusted(); }

Json check_input_monitoring_command() { return input_monitoring_allowed(); }

Json request_input_monitoring_command() { return request_input_monitoring_access(); }

Json open_input_monitoring_command() {
    open_settings_pane(SettingsPane::input_monitoring);
    return nullptr;
}
