#pragma once
// The events the core sends to the pages: every name and the JSON form of its
// payload live here, so no caller can send a misspelt name or a payload of the
// wrong form. Each function returns at once and never fails its caller.
#include <cstdint>
#include <string_view>
#include "core/json.h"
#include "core/app_handle.h"

namespace event_name {
inline constexpr std::string_view RECORDING_STARTED = "recording-started";
inline constexpr std::string_view RECORDING_STOPPED = "recording-stopped";
inline constexpr std::string_view RECORDING_REFUSED = "recording-refused";
inline constexpr std::string_view TRANSCRIPTION_RESULT = "transcription-result";
inline constexpr std::string_view INJECTION_SUCCESS = "injection-success";
inline constexpr std::string_view INJECTION_FAILED = "injection-failed";
inline constexpr std::string_view ACCESSIBILITY_REQUIRED = "accessibility-required";
inline constexpr std::string_view COMMAND_MODE_STARTED = "command-mode-started";
inline constexpr std::string_view COMMAND_MODE_COMPLETED = "command-mode-completed";
inline constexpr std::string_view COMMAND_MODE_ERROR = "command-mode-error";
inline constexpr std::string_view FN_KEY_PRESSED = "fn-key-pressed";
inline constexpr std::string_view FN_KEY_RELEASED = "fn-key-released";
inline constexpr std::string_view MODEL_DOWNLOAD_PROGRESS = "model-download-progress";
inline constexpr std::string_view APP_CONFLICT = "app-conflict";
}  // namespace event_name

// Sends `name` with `payload` to every page of every window. A handle without
// an application, or a failure to deliver, is ignored.
void emit_event(const AppHandle& handle, std::string_view name, const Json& payload);

void emit_recording_started(const AppHandle& handle);                       // null
void emit_recording_stopped(const AppHandle& handle);                       // ""
void emit_recording_refused(const AppHandle& handle, std::string_view reason);  // why the press started nothing
void emit_transcription_result(const AppHandle& handle, std::string_view text);
void emit_injection_success(const AppHandle& handle, std::string_view text);
void emit_injection_failed(const AppHandle& handle, std::string_view text);  // the text, not an error
void emit_accessibility_required(const AppHandle& handle);                   // ""
void emit_command_mode_started(const AppHandle& handle, std::string_view selected_text);
void emit_command_mode_completed(const AppHandle& handle, std::string_view transformed_text);
void emit_command_mode_error(const AppHandle& handle, std::string_view message = "No text selected");
void emit_fn_key_pressed(const AppHandle& handle, std::uint8_t dictation_mode);
void emit_fn_key_released(const AppHandle& handle);                          // null
void emit_model_download_progress(const AppHandle& handle, int percent);     // {"percent": n}
void emit_app_conflict(const AppHandle& handle, std::string_view display_name);
