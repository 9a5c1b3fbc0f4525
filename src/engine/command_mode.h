#pragma once
// Command mode: the selected text is replaced by the cloud's transform of a
// spoken instruction.
#include <expected>
#include <string>

#include "core/app_handle.h"
#include "core/runtime.h"

// Both run on the session strand; the selection, the microphone and the paste
// are awaited on the blocking pool, the two cloud calls on the transfer loop.
Task<std::expected<void, std::string>> start_command_mode(AppHandle app);
Task<std::expected<std::string, std::string>> stop_command_mode(AppHandle app);
