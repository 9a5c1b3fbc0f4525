#include "app/commands_state.h"

#include "core/log.h"
#include "engine/dictation.h"
#include "engine/shortcut_state.h"
#include "speech/cloud_client.h"

Json is_recording() { return dictation_recording(); }

Json is_command_mode() { return command_mode_active(); }

Json get_shortcuts() {
    auto dictate = DICTATE_SHORTCUT.copy().value_or("");
    auto command = COMMAND_SHORTCUT.copy().value_or("");
    return Json{{"dictate", dictate}, {"command", command}};
}

Json set_auth_token(std::string_view token) {
    if (token.empty()) {
        AUTH_TOKEN.set(std::nullopt);
        log_line("[Auth] Token {}", "cleared");
    } else {
        AUTH_TOKEN.set(std::string(token));
        log_line("[Auth] Token {}", "set");
    }
    return nullptr;
}
