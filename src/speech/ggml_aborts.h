#pragma once
// ggml ends the process on a failed assertion, and first forks a copy of it
// to attach a debugger for a backtrace. Forked from several threads at once,
// those copies block each other in a pipe read, outlive the process and keep
// its D-Bus name, so that the next start cannot register. After this call an
// abort logs ggml's message and ends the process alone.
//
// Call it first in main, before any other thread runs: it sets the
// environment.
void end_ggml_aborts_without_backtrace();
