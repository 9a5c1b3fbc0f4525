#pragma once
// Command mode: the selected text is replaced by the cloud's transform of a
// spoken instruction. The two halves of a run; its owner
// (engine/dictation.h) decides when each runs, on the session strand. The
// selection, the microphone and the paste are awaited on the blocking pool,
// the two cloud calls on the transfer loop.
#include <expected>
#include <string>

#include "core/app_handle.h"
#include "core/runtime.h"
#include "engine/failure_notice.h"

// Why a run ended early; what the owner cleans up depends on it, never on
// the text.
enum class CommandFailure {
    no_selection,    // nothing selected: at the start the run never began, at the stop nothing is transformed
    no_instruction,  // nothing said: the selection is left as it was
    failed,          // a step failed (selection, microphone, cloud, paste)
};

struct CommandError {
    CommandFailure kind;
    std::string text;
    FailureNotice notice = FailureNotice::none;  // what the user is told
};

// Reads the selection (nothing selected: "command-mode-error"), saves the
// front application, opens the microphone, plays the start cue, shows the
// pill and sends "command-mode-started". A failure leaves no microphone open.
Task<std::expected<void, CommandError>> open_command_mode(AppHandle app);

// Closes the microphone, recognises the instruction, transforms the
// selection at this moment and pastes the result over it, then sends
// "command-mode-completed". A blank instruction, or a selection gone by now,
// calls nothing more ("command-mode-error" tells why). On any failure the
// pill is hidden at once.
Task<std::expected<std::string, CommandError>> finish_command_mode(AppHandle app);
