#pragma once
// What the user is told when a dictation or a command-mode run fails. Each
// run ends in one report (its start's or its stop's), and only that report
// posts the run's notice: one notification at most, and none when nothing
// needs doing (a blank result, a dropped tap, a refused press).
#include <cstdint>
#include <string>
#include <string_view>

#include "core/app_handle.h"
#include "engine/capture_error.h"
#include "speech/cloud_error.h"
#include "speech/local_stt.h"

enum class FailureNotice : std::uint8_t {
    none,
    no_microphone,
    microphone_unusable,  // there, but it would not open
    microphone_lost,      // it went away or stopped delivering during the recording
    service_unreachable,
    service_failed,
    sign_in_refused,
    reply_too_large,
    needs_model,     // on-device recognition chosen, and no model file
    model_refused,   // on-device recognition chosen, and the model file would not load
    device_failed,   // on-device recognition gave no text
    // The text was not pasted; where it is the notice says.
    target_closed,     // the window the dictation began in was closed
    no_target,         // no other program's window to paste into
    target_unfocused,  // the window manager would not bring that window back
    not_pasted,        // the window did not take the paste
    paste_lost,        // not even the clipboard would take it
    nothing_selected,  // command mode with nothing selected: nothing was recorded
    selection_gone,    // command mode's selection was no longer selected at the paste
};

// A failed dictation or command run: the text its lines print and the pages get, and what
// the user is told.
struct DictationError {
    FailureNotice notice = FailureNotice::none;
    std::string text;
};

FailureNotice notice_for(CaptureFailure failure);
FailureNotice notice_for(CloudFailure failure);
FailureNotice notice_for(LocalSttFailure failure);

// A failed step as the dictation's failure: its text and its notice.
DictationError dictation_error(const CaptureError& error);
DictationError dictation_error(const CloudError& error);
DictationError dictation_error(const LocalSttError& error);

// The body of the notification, "" for none.
std::string_view notice_text(FailureNotice notice);

// Posts the notification of a failed run; nothing for none.
void post_failure_notice(const AppHandle& app, FailureNotice notice);
