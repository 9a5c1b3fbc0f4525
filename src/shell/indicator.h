#pragma once
// The recording pill on every monitor: shown when a recording starts, hidden
// at once on errors and a little later after a success (the dictation's owner
// in the engine times that, so a newer dictation keeps its pill).
#include "core/app_handle.h"

void show_indicator(const AppHandle& app);
void hide_indicator(const AppHandle& app);
