// The program's entry: builds the configuration, hands the program's handlers
// to the desktop shell and runs its event loop until an exit request.
#include <cstdlib>
#include <exception>
#include <optional>

#include "app/commands.h"
#include "core/log.h"
#include "core/runtime.h"
#include "app/startup.h"
#include "app/startup_threads.h"
#include "config/generated_context.h"
#include "desktop/desktop_shell.h"
#include "engine/key_listener.h"
#include "shell/main_window.h"
#include "speech/ggml_aborts.h"
#include "speech/local_stt.h"

namespace {
constexpr std::size_t CONFIGURATION_STACK_BYTES = 8 * 1024 * 1024;
constexpr int CONFIGURATION_FAILURE_STATUS = 101;
}  // namespace

int main() {
    end_ggml_aborts_without_backtrace();
    std::optional<GeneratedContext> context;
    bool configuration_failed = false;
    auto thread = run_thread_with_stack(
        "configuration", CONFIGURATION_STACK_BYTES,
        [&] {
            try {
                context.emplace(generated_context(embedded_page_assets()));
            } catch (const std::exception& error) {
                log_line("[Startup] Building the application configuration failed: {}", error.what());
                configuration_failed = true;
            }
        },
        ThreadEnd::join);
    if (!thread) {
        log_line("[Startup] Cannot start the configuration thread: {}", thread.error());
        return EXIT_FAILURE;
    }
    if (configuration_failed || !context) return CONFIGURATION_FAILURE_STATUS;

    set_event_tap_reenabler(reenable_event_tap);
    ShellHandlers handlers{
        .setup = setup_app,
        .invoke = invoke_handler,
        .window_event = on_window_event,
        .run_event = on_run_event,
        .second_instance = on_second_instance,
    };
    int status = run_desktop_shell(*context, std::move(handlers));
    // A dictation may still be recognising on the blocking pool.
    unload_model_for_exit();
    // Settings and history changes made just before the exit still land.
    wait_for_writes();
    return status;
}
