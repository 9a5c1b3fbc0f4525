#pragma once
// One dictation: start claims RECORDING and starts the capture; stop turns the
// capture into the final text (cloud, or on-device recognition post-processed
// by the dictation mode). Pasting is the caller's business.
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_handle.h"
#include "core/runtime.h"

// Both run on the session strand (core/runtime.h). The start claims
// RECORDING at once and awaits the microphone; a stop that comes meanwhile
// waits until the start is over. An exception inside either never leaves a
// flag, the microphone or the pill behind: it ends as an error.
Task<std::expected<void, std::string>> start_recording(AppHandle app);
// A cloud reply may ask for key presses ("press enter"). With
// `keys_after_paste` (alive until the stop is over) they are handed back
// there, for a caller that pastes the text to press after its paste; without
// it they are pressed at once.
Task<std::expected<std::string, std::string>> stop_recording(AppHandle app,
                                                            std::vector<std::string>* keys_after_paste = nullptr);

struct DictationModeInfo {
    std::string_view log_name;
    bool translate;
    bool rewrite;
};
DictationModeInfo dictation_mode_info(std::uint8_t mode);

// Presses Tab or Return for the reply's "press_tab" / "press_enter" entries.
void run_spoken_commands(const std::vector<std::string>& commands);

// The text of an on-device recognition after the cloud step its mode asks for;
// every failure falls back, so this never fails. `step_ms` gives the
// milliseconds spent in the step so far, for the log lines.
Task<std::string> post_process(const std::string& raw, const DictationModeInfo& mode, const std::string& style,
                         const std::function<long long()>& step_ms);
