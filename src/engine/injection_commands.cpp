#include "engine/injection_commands.h"

#include "engine/paste_target.h"
#include "engine/injection.h"
#include "platform/permissions.h"
#include "platform/settings_panes.h"

std::expected<Json, std::string> inject_text_command(const AppHandle& app, std::string_view text) {
    // The button is in our own window: the text is for the one before it.
    switch (bring_back(target_for_dictation(app))) {
        case TargetReady::focused: break;
        case TargetReady::gone: return std::unexpected(std::string("The window to paste into was closed"));
        case TargetReady::none: return std::unexpected(std::string("There is no window to paste into"));
        case TargetReady::not_focused:
            return std::unexpected(std::string("The window to paste into could not be brought back"));
    }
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
