#pragma once
// The page command surface: every command the pages may call by name, with
// its thread and its body. Bodies live in the layer that does the work; a
// registration here decodes the arguments and calls the body.
#include <functional>
#include <span>
#include <string_view>

#include "core/app_handle.h"
#include "desktop/shell_handlers.h"

enum class CommandRuns {
    at_once,  // answered on the main thread before the dispatcher returns
    task,     // run on the asynchronous runtime; answers when the work ends
};

struct PageCommand {
    std::string_view name;
    CommandRuns runs;
    std::function<CommandResult(const AppHandle&, const Json& args)> body;
};

// In dispatch order: by length of the name, then by name.
std::span<const PageCommand> page_commands();

// The exact-name match, or nothing.
const PageCommand* find_page_command(std::string_view name);

// The shell's page-command handler. Returns false (the shell answers
// "Command {} not found") when no command has that name.
bool invoke_handler(const AppHandle& handle, std::string_view name, const Json& args, CommandResponder respond);
