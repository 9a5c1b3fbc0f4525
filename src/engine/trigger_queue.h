#pragma once
// How the hotkey handlers start the trigger tasks: queued on the session
// strand, so presses and releases take effect in the order they came, however
// long a cloud reply takes.
#include "core/app_handle.h"
#include "core/runtime.h"

using TriggerTask = Task<void> (*)(AppHandle);

// Queues a recording start; until it has run, recording_or_start_queued()
// holds, so a release that comes meanwhile still stops that recording.
void queue_start_task(TriggerTask task, const AppHandle& app);
// Queues any other trigger task behind everything queued before it.
void queue_trigger_task(TriggerTask task, const AppHandle& app);

// What a release or a second toggle press tests in place of RECORDING alone.
bool recording_or_start_queued();
