#include "core/events.h"



void emit_event(const AppHandle& handle, std::string_view name, const Json& payload) {
    if (!handle.app) return;
    try {
        handle.app->emit_to_pages(name, payload);
    } catch (...) {
        // Delivery is best effort: an event that cannot be sent is dropped.
    }
}

namespace {
Json text(std::string_view value) { return Json(std::string(value)); }
}

void emit_recording_started(const AppHandle& h) { emit_event(h, event_name::RECORDING_STARTED, nullptr); }
void emit_recording_stopped(const AppHandle& h) { emit_event(h, event_name::RECORDING_STOPPED, ""); }
void emit_recording_refused(const AppHandle& h, std::string_view reason) { emit_event(h, event_name::RECORDING_REFUSED, text(reason)); }
void emit_transcription_result(const AppHandle& h, std::string_view t) { emit_event(h, event_name::TRANSCRIPTION_RESULT, text(t)); }
void emit_injection_success(const AppHandle& h, std::string_view t) { emit_event(h, event_name::INJECTION_SUCCESS, text(t)); }
void emit_injection_failed(const AppHandle& h, std::string_view t) { emit_event(h, event_name::INJECTION_FAILED, text(t)); }
void emit_accessibility_required(const AppHandle& h) { emit_event(h, event_name::ACCESSIBILITY_REQUIRED, ""); }
void emit_command_mode_started(const AppHandle& h, std::string_view t) { emit_event(h, event_name::COMMAND_MODE_STARTED, text(t)); }
void emit_command_mode_completed(const AppHandle& h, std::string_view t) { emit_event(h, event_name::COMMAND_MODE_COMPLETED, text(t)); }
void emit_command_mode_error(const AppHandle& h, std::string_view message) { emit_event(h, event_name::COMMAND_MODE_ERROR, text(message)); }
void emit_fn_key_pressed(const AppHandle& h, std::uint8_t mode) { emit_event(h, event_name::FN_KEY_PRESSED, static_cast<int>(mode)); }
void emit_fn_key_released(const AppHandle& h) { emit_event(h, event_name::FN_KEY_RELEASED, nullptr); }
void emit_model_download_progress(const AppHandle& h, int percent) { emit_event(h, event_name::MODEL_DOWNLOAD_PROGRESS, Json{{"percent", percent}}); }
void emit_app_conflict(const AppHandle& h, std::string_view name) { emit_event(h, event_name::APP_CONFLICT, text(name)); }
