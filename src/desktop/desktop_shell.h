#pragma once
// Builds the GTK/WebKit application from the configuration and runs its event
// loop on the calling (main) thread. Returns the process's exit status: the
// code of the exit request, 0 for a second launch handed to the first, or a
// failure status when the shell could not start.
#include "config/generated_context.h"
#include "desktop/shell_handlers.h"

int run_desktop_shell(const GeneratedContext& context, ShellHandlers handlers);
