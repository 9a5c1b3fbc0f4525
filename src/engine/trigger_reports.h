#pragma once
// What each trigger prints around its dictation: the lines of its start and
// stop and of their failures, and how its paste failures read. The
// dictation's owner (engine/dictation.h) decides when; the reports of a
// failed start or stop (pages, notification) are the same for every trigger.
#include <chrono>
#include <cstdint>
#include <string>

#include "core/app_handle.h"
#include "engine/capture_error.h"
#include "engine/dictation.h"
#include "engine/failure_notice.h"

void log_start_line(Trigger trigger, std::uint8_t dictation_mode);
void log_stop_line(Trigger trigger);
void log_too_short_line(Trigger trigger, std::chrono::milliseconds held);

// A start that failed: its line, the pages told, and the failure's
// notification: a press that does nothing else would go unexplained.
void report_start_failure(const AppHandle& app, Trigger trigger, const CaptureError& error);
// A stop that failed: its line, the pages told, and the failure's
// notification.
void report_stop_failure(const AppHandle& app, Trigger trigger, const DictationError& error);

// The trigger's line for a paste that failed with `error`.
void log_paste_failure(Trigger trigger, const std::string& error);

// The Fn key's lines time the refocus and the paste apart.
bool times_its_paste(Trigger trigger);
