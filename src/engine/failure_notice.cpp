#include "engine/failure_notice.h"

#include "core/log.h"
#include "shell/conflicts.h"

FailureNotice notice_for(CaptureFailure failure) {
    switch (failure) {
        case CaptureFailure::no_microphone: return FailureNotice::no_microphone;
        case CaptureFailure::lost: return FailureNotice::microphone_lost;
        case CaptureFailure::nothing_recorded: return FailureNotice::none;
        case CaptureFailure::failed: break;
    }
    return FailureNotice::microphone_unusable;
}

FailureNotice notice_for(CloudFailure failure) {
    switch (failure) {
        case CloudFailure::unreachable: return FailureNotice::service_unreachable;
        case CloudFailure::sign_in: return FailureNotice::sign_in_refused;
        case CloudFailure::too_large: return FailureNotice::reply_too_large;
        case CloudFailure::service:
        case CloudFailure::unreadable: break;
    }
    return FailureNotice::service_failed;
}

FailureNotice notice_for(LocalSttFailure failure) {
    // Quitting ends the dictation on purpose.
    return failure == LocalSttFailure::quitting ? FailureNotice::none : FailureNotice::device_failed;
}

DictationError dictation_error(const CaptureError& error) { return {notice_for(error.failure), error.text}; }
DictationError dictation_error(const CloudError& error) { return {notice_for(error.kind), error.text}; }
DictationError dictation_error(const LocalSttError& error) { return {notice_for(error.kind), error.text}; }

std::string_view notice_text(FailureNotice notice) {
    switch (notice) {
        case FailureNotice::none: return "";
        case FailureNotice::no_microphone: return "No microphone found: connect one, then dictate again.";
        case FailureNotice::microphone_unusable:
            return "The microphone could not be opened: check it in your sound settings, then dictate again.";
        case FailureNotice::microphone_lost:
            return "The microphone stopped during the recording, so nothing was pasted: check that it is "
                   "connected, then dictate again.";
        case FailureNotice::service_unreachable:
            return "Quendrava could not reach its speech service: check your connection, then dictate again.";
        case FailureNotice::service_failed:
            return "The speech service failed, so nothing was pasted: dictate again in a moment.";
        case FailureNotice::sign_in_refused:
            return "The speech service refused your sign-in: sign in again in Quendrava, then dictate again.";
        case FailureNotice::reply_too_large:
            return "The speech service sent back far more text than was said, so nothing was pasted: dictate "
                   "again.";
        case FailureNotice::needs_model:
            return "Quendrava Local needs its speech model: download it in Settings, or choose another engine.";
        case FailureNotice::model_refused:
            return "Quendrava Local could not load its speech model: download it again in Settings, or choose "
                   "another engine.";
        case FailureNotice::device_failed:
            return "On-device recognition failed, so nothing was pasted: dictate again, or choose another engine "
                   "in Settings.";
        case FailureNotice::target_closed:
            return "The window you dictated into was closed: the text is on the clipboard.";
        case FailureNotice::no_target: return "There was no window to paste into: the text is on the clipboard.";
        case FailureNotice::target_unfocused:
            return "The window you dictated into could not be brought back: the text is on the clipboard.";
        case FailureNotice::not_pasted:
            return "The window did not take the text: it is on the clipboard, paste it with Ctrl+V.";
        case FailureNotice::paste_lost:
            return "The text could not be pasted or put on the clipboard: you find it in Quendrava's history.";
        case FailureNotice::nothing_selected:
            return "Nothing selected: select the text to change, then press the command shortcut.";
        case FailureNotice::selection_gone:
            return "The text you selected is no longer selected: the changed text is on the clipboard.";
    }
    return "";
}

void post_failure_notice(const AppHandle& app, FailureNotice notice) {
    if (notice == FailureNotice::none) return;
    if (auto shown = show_notification(app, notice_text(notice)); !shown) {
        log_line("[Notify] {}", shown.error());
    }
}
