#pragma once
// What each trigger prints and reports around its dictation: the lines of
// its start and stop, of their failures, and the paste of the dictated text
// with the trigger's own reporting. The dictation's owner (engine/dictation.h)
// decides when; this file only says what each trigger says.
#include <chrono>
#include <cstdint>
#include <string>

#include "core/app_handle.h"
#include "core/runtime.h"
#include "engine/capture_error.h"
#include "engine/dictation.h"
#include "engine/failure_notice.h"
#include "engine/recording_session.h"

void log_start_line(Trigger trigger, std::uint8_t dictation_mode);
void log_stop_line(Trigger trigger);
void log_too_short_line(Trigger trigger, std::chrono::milliseconds held);

// A start that failed: its line; push-to-talk and toggle tell the pages.
// The user gets the failure's notification, whatever the trigger: a press
// that does nothing else would go unexplained.
void report_start_failure(const AppHandle& app, Trigger trigger, const CaptureError& error);
// A stop that failed: its line, the pages told, and the failure's
// notification.
void report_stop_failure(const AppHandle& app, Trigger trigger, const DictationError& error);

// Pastes a stopped dictation's text into the application saved at its start
// (nothing for a blank text), presses the keys its reply asked for after
// the paste, and reports as the trigger does. `stop_began` times the Fn
// key's lines.
Task<void> paste_dictation(const AppHandle& app, Trigger trigger, const StoppedDictation& stopped,
                           std::chrono::steady_clock::time_point stop_began);
