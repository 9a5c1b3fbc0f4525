#pragma once
// The ten tasks that hotkey handlers start on the runtime. Each awaits one
// recording or command-mode operation and deals with its outcome: the stop
// tasks paste the dictated text, every task undoes what its own failed
// operation left behind. Handlers queue them on the session strand
// (engine/trigger_queue.h).
#include "core/app_handle.h"
#include "core/runtime.h"

Task<void> ptt_start_task(AppHandle app);
Task<void> ptt_stop_task(AppHandle app);
Task<void> toggle_start_task(AppHandle app);
Task<void> toggle_stop_task(AppHandle app);
Task<void> fn_start_task(AppHandle app);
Task<void> fn_stop_task(AppHandle app);
Task<void> modhold_start_task(AppHandle app);
Task<void> modhold_stop_task(AppHandle app);
Task<void> command_mode_start_task(AppHandle app);
Task<void> command_mode_stop_task(AppHandle app);
