#include "app/commands.h"

#include <array>
#include <atomic>
#include <memory>
#include <exception>

#include "app/command_arguments.h"
#include "app/commands_state.h"
#include "core/runtime.h"
#include "engine/app_context.h"
#include "engine/dictation.h"
#include "engine/global_shortcuts.h"
#include "engine/injection_commands.h"
#include "engine/input_level.h"
#include "engine/recording_session.h"
#include "shell/conflicts.h"
#include "shell/history_store.h"
#include "shell/settings_store.h"
#include "speech/local_stt_commands.h"
#include "speech/model_download.h"

namespace {
using Args = const Json&;
using Handle = const AppHandle&;
constexpr auto AT_ONCE = CommandRuns::at_once;
constexpr auto TASK = CommandRuns::task;
constexpr auto SESSION = CommandRuns::session;
constexpr auto BLOCKING = CommandRuns::blocking;
constexpr auto IN_WRITE_ORDER = CommandRuns::in_write_order;
constexpr auto ONCE_WRITTEN = CommandRuns::once_written;

// Decodes one text argument and hands it to `body`, or answers the refusal.
template <typename Body>
CommandResult with_text(Args args, std::string_view command, std::string_view key, Body&& body) {
    auto value = text_argument(args, command, key);
    if (!value) return std::unexpected(value.error());
    return body(*value);
}

CommandResult null_result(const std::expected<void, std::string>& outcome) {
    if (!outcome) return std::unexpected(outcome.error());
    return Json(nullptr);
}

CommandResult text_result(const std::expected<std::string, std::string>& text) {
    if (!text) return std::unexpected(text.error());
    return Json(*text);
}

Task<CommandResult> null_task(Task<std::expected<void, std::string>> outcome) {
    co_return null_result(co_await std::move(outcome));
}

Task<CommandResult> text_task(Task<std::expected<std::string, std::string>> text) {
    co_return text_result(co_await std::move(text));
}

Task<CommandResult> json_task(Task<Json> value) { co_return co_await std::move(value); }

// One registration per command, in dispatch order.
const std::array<PageCommand, 32> COMMANDS{{
    {"inject_text", BLOCKING,
     [](Handle h, Args a) {
         return with_text(a, "inject_text", "text", [&](auto& t) { return inject_text_command(h, t); });
     }},
    {"get_context", AT_ONCE, [](Handle, Args) { return get_context(); }},
    {"is_recording", AT_ONCE, [](Handle, Args) -> CommandResult { return is_recording(); }},
    {"stream_chunk", TASK, {}, [](AppHandle, Json) { return json_task(stream_chunk()); }},
    {"get_settings", AT_ONCE, [](Handle, Args) -> CommandResult { return get_settings(); }},
    {"load_history", BLOCKING, [](Handle, Args) -> CommandResult { return load_history(); }},
    {"clear_history", IN_WRITE_ORDER, [](Handle, Args) -> CommandResult { return clear_history(); }},
    {"get_shortcuts", AT_ONCE, [](Handle, Args) -> CommandResult { return get_shortcuts(); }},
    {"stop_recording", SESSION, {}, [](AppHandle h, Json) { return text_task(stop_recording(h)); }},
    {"set_auth_token", AT_ONCE,
     [](Handle, Args a) {
         return with_text(a, "set_auth_token", "token", [](auto& t) -> CommandResult { return set_auth_token(t); });
     }},
    {"set_vocabulary", AT_ONCE,
     [](Handle, Args a) {
         return with_text(a, "set_vocabulary", "terms", [](auto& t) -> CommandResult { return set_vocabulary_command(t); });
     }},
    {"start_recording", SESSION, {}, [](AppHandle h, Json) { return null_task(start_recording(h)); }},
    {"is_command_mode", AT_ONCE, [](Handle, Args) -> CommandResult { return is_command_mode(); }},
    {"get_audio_level", AT_ONCE, [](Handle, Args) -> CommandResult { return get_audio_level(); }},
    {"update_settings", ONCE_WRITTEN, {}, {},
     [](Handle, Args a, CommandResponder respond) {
         auto updates = json_argument(a, "update_settings", "updates");
         if (!updates) return respond(std::unexpected(updates.error()));
         update_settings(*updates, std::move(respond));
     }},
    {"change_shortcut", ONCE_WRITTEN, {}, {},
     [](Handle h, Args a, CommandResponder respond) {
         auto action = text_argument(a, "change_shortcut", "action");
         if (!action) return respond(std::unexpected(action.error()));
         auto shortcut = text_argument(a, "change_shortcut", "shortcutStr");
         if (!shortcut) return respond(std::unexpected(shortcut.error()));
         change_shortcut(h, *action, *shortcut, std::move(respond));
     }},
    {"reset_shortcuts", ONCE_WRITTEN, {}, {},
     [](Handle h, Args, CommandResponder respond) { reset_shortcuts(h, std::move(respond)); }},
    {"resume_shortcuts", AT_ONCE, [](Handle h, Args) -> CommandResult { return resume_shortcuts(h); }},
    {"local_stt_status", AT_ONCE, [](Handle, Args) -> CommandResult { return local_stt_status(); }},
    {"stop_command_mode", SESSION, {}, [](AppHandle h, Json) { return text_task(stop_command_mode(h)); }},
    {"suspend_shortcuts", AT_ONCE, [](Handle h, Args) -> CommandResult { return suspend_shortcuts(h); }},
    {"start_command_mode", SESSION, {}, [](AppHandle h, Json) { return null_task(start_command_mode(h)); }},
    {"save_history_entry", IN_WRITE_ORDER,
     [](Handle, Args a) {
         return with_text(a, "save_history_entry", "text",
                          [](auto& t) -> CommandResult { return save_history_entry(t); });
     }},
    {"remove_history_before", IN_WRITE_ORDER,
     [](Handle, Args a) { return with_text(a, "remove_history_before", "before", remove_history_before); }},
    {"open_input_monitoring", AT_ONCE, [](Handle, Args) -> CommandResult { return open_input_monitoring_command(); }},
    {"kill_conflicting_apps", BLOCKING, [](Handle, Args) -> CommandResult { return kill_conflicting_apps(); }},
    {"check_input_monitoring", AT_ONCE,
     [](Handle, Args) -> CommandResult { return check_input_monitoring_command(); }},
    {"download_whisper_model", TASK, {}, [](AppHandle h, Json) { return download_whisper_model_command(h); }},
    {"detect_conflicting_apps", BLOCKING, [](Handle, Args) -> CommandResult { return detect_conflicting_apps(); }},
    {"request_input_monitoring", AT_ONCE,
     [](Handle, Args) -> CommandResult { return request_input_monitoring_command(); }},
    {"open_accessibility_settings", AT_ONCE,
     [](Handle, Args) -> CommandResult { return open_accessibility_settings_command(); }},
    {"check_accessibility_permission", AT_ONCE,
     [](Handle, Args) -> CommandResult { return check_accessibility_permission_command(); }},
}};

CommandResult failure_result(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return std::unexpected(std::string(error.what()));
    } catch (...) {
        return std::unexpected(std::string("command failed"));
    }
}

// No failure of a body escapes as an exception: it becomes the call's error.
CommandResult run_guarded(const PageCommand& command, const AppHandle& handle, const Json& args) {
    try {
        return command.body(handle, args);
    } catch (...) {
        return failure_result(std::current_exception());
    }
}

// The same for a body that answers by itself: a failure before it answered
// becomes the answer, and a call is never answered twice.
void answer_guarded(const PageCommand& command, const AppHandle& handle, const Json& args, CommandResponder respond) {
    auto answered = std::make_shared<std::atomic<bool>>(false);
    CommandResponder once = [answered, respond = std::move(respond)](CommandResult result) {
        if (!answered->exchange(true)) respond(std::move(result));
    };
    try {
        command.answering(handle, args, once);
    } catch (...) {
        once(failure_result(std::current_exception()));
    }
}

Task<void> run_guarded_task(const PageCommand* command, AppHandle handle, Json args, CommandResponder respond) {
    std::exception_ptr failure;
    try {
        CommandResult result = co_await command->task(std::move(handle), std::move(args));
        respond(std::move(result));
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    respond(failure_result(failure));
}
}  // namespace

std::span<const PageCommand> page_commands() { return COMMANDS; }

const PageCommand* find_page_command(std::string_view name) {
    for (const auto& command : COMMANDS) {
        if (command.name.size() == name.size() && command.name == name) return &command;
    }
    return nullptr;
}

bool invoke_handler(const AppHandle& handle, std::string_view name, const Json& args, CommandResponder respond) {
    const PageCommand* command = find_page_command(name);
    if (!command) return false;
    if (command->runs == CommandRuns::task) {
        spawn_task(run_guarded_task(command, handle, args, std::move(respond)));
        return true;
    }
    if (command->runs == CommandRuns::session) {
        spawn_session_task(run_guarded_task(command, handle, args, std::move(respond)));
        return true;
    }
    if (command->runs == CommandRuns::once_written) {
        answer_guarded(*command, handle, args, std::move(respond));
        return true;
    }
    auto run_body = [command, handle, args, respond = std::move(respond)] { respond(run_guarded(*command, handle, args)); };
    if (command->runs == CommandRuns::at_once) run_body();
    if (command->runs == CommandRuns::blocking) spawn_blocking_job(std::move(run_body));
    if (command->runs == CommandRuns::in_write_order) spawn_in_write_order(std::move(run_body));
    return true;
}
