#include "speech/ggml_aborts.h"

#include <ggml.h>

#include <cstdlib>

#include "core/log.h"

void end_ggml_aborts_without_backtrace() {
    // ggml's handler of uncaught exceptions forks for its backtrace too; it
    // reads this variable when it runs.
    ::setenv("GGML_NO_BACKTRACE", "1", 1);
    // ggml calls abort() right after the callback.
    ggml_set_abort_callback([](const char* message) { log_line("[LocalSTT] ggml stopped the program: {}", message); });
}
