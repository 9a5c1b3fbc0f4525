#pragma once
// Page command bodies of text injection and of the keyboard permissions. The
// dispatcher decodes the arguments and decides the thread; get_context lives
// with the rest of the front-application context.
#include <expected>
#include <string>
#include <string_view>

#include "core/app_handle.h"
#include "core/json.h"

// inject_text: null, or the paste's error text. The button that asks for it
// is in our own window, so the text goes to the window the user was working
// in before ours came to the front, brought back first as for a dictation.
// Blocks for the refocus and the paste.
std::expected<Json, std::string> inject_text_command(const AppHandle& app, std::string_view text);

// Each answers null or a boolean and never fails.
Json open_accessibility_settings_command();
Json check_accessibility_permission_command();
Json check_input_monitoring_command();
Json request_input_monitoring_command();
Json open_input_monitoring_command();
