#pragma once
// The program's handlers that the desktop shell calls. All run on the main
// thread except `on_second_instance`, which the shell runs on the runtime.
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/app_handle.h"
#include "shell/window_events.h"

using CommandResult = std::expected<Json, std::string>;
// Answers one page call; callable once, from any thread.
using CommandResponder = std::function<void(CommandResult)>;

struct ShellHandlers {
    std::function<std::expected<void, std::string>(const AppHandle&)> setup;
    // Returns false when no command has that name (the shell answers the error).
    std::function<bool(const AppHandle&, std::string_view name, const Json& args, CommandResponder)> invoke;
    std::function<void(const AppHandle&, std::string_view window_label, WindowEvent&)> window_event;
    std::function<void(const AppHandle&, RunEvent)> run_event;
    std::function<void(const AppHandle&, std::vector<std::string> arguments, std::string working_folder)>
        second_instance;
};
