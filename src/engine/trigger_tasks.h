#pragma once
// The ten tasks that hotkey handlers start on the runtime. Each awaits one
// recording or command-mode operation and deals with its outcome: the stop
// tasks paste the dictated text, every task undoes what its own failed
// operation left behind. Each runs to its end on the calling thread; the
// handlers run them with spawn_task.
#include "core/app_handle.h"

void ptt_start_task(AppHandle app);
void ptt_stop_task(AppHandle app);
void toggle_start_task(AppHandle app);
void toggle_stop_task(AppHandle app);
void fn_start_task(AppHandle app);
void fn_stop_task(AppHandle app);
void modhold_start_task(AppHandle app);
void modhold_stop_task(AppHandle app);
void command_mode_start_task(AppHandle app);
void command_mode_stop_task(AppHandle app);
