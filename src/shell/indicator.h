#pragma once
// The recording pill on every monitor: shown when a recording starts, hidden
// at once on errors and a little later after a success.
#include "core/app_handle.h"

void show_indicator(const AppHandle& app);
void hide_indicator(const AppHandle& app);

// Runtime tasks: wait 800 ms (after a dictation) or 1600 ms (after a
// command-mode transform), then hide. Started without waiting for them.
void hide_indicator_after_dictation(const AppHandle& app);
void hide_indicator_after_command(const AppHandle& app);
