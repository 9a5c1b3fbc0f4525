#pragma once
// The page command surface: every command the pages may call by name, with
// its thread and its body. Bodies live in the layer that does the work; a
// registration here decodes the arguments and calls the body.
#include <functional>
#include <span>
#include <string_view>

#include "core/app_handle.h"
#include "core/runtime.h"
#include "desktop/shell_handlers.h"

// Nothing that can take longer than a frame runs on the main thread.
enum class CommandRuns {
    at_once,         // answered on the main thread before the dispatcher returns
    task,            // a task on the runtime's workers; answers when the work ends
    session,         // a task on the session strand, in order with the hotkeys' tasks
    blocking,        // a plain body on the blocking pool: it waits, but never on the network
    in_write_order,  // a plain body in the order of the stores' file writes
    once_written,    // started on the main thread, answered once the change it made is on disk
};

using CommandBody = std::function<CommandResult(const AppHandle&, const Json& args)>;
using CommandTask = std::function<Task<CommandResult>(AppHandle, Json args)>;
// Answers through the responder, from whichever thread finishes the work.
using AnsweringBody = std::function<void(const AppHandle&, const Json& args, CommandResponder respond)>;

struct PageCommand {
    std::string_view name;
    CommandRuns runs;
    CommandBody body;       // at_once, blocking and in_write_order
    CommandTask task = {};  // task and session
    AnsweringBody answering = {};  // once_written
};

// In dispatch order: by length of the name, then by name.
std::span<const PageCommand> page_commands();

// The exact-name match, or nothing.
const PageCommand* find_page_command(std::string_view name);

// The shell's page-command handler. Returns false (the shell answers
// "Command {} not found") when no command has that name.
bool invoke_handler(const AppHandle& handle, std::string_view name, const Json& args, CommandResponder respond);
