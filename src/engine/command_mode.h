#pragma once
// Command mode: the text the user selected is replaced by the cloud's
// transform of a spoken instruction. The two halves of a run; its owner
// (engine/dictation.h) decides when each runs, on the session strand, and
// pastes the result. The selection, the microphone and the paste are awaited
// on the blocking pool, the cloud calls on the transfer loop.
#include <expected>
#include <string>

#include "core/app_handle.h"
#include "core/runtime.h"
#include "engine/audio_capture.h"
#include "engine/failure_notice.h"
#include "engine/paste_target.h"

// Why a run ended early; what the owner cleans up depends on it, never on
// the text.
enum class CommandFailure {
    no_selection,    // nothing selected at the start: nothing was recorded
    no_instruction,  // nothing said: the selection is left as it was
    failed,          // a step failed (selection, microphone, cloud)
};

struct CommandError {
    CommandFailure kind;
    std::string text;
    FailureNotice notice = FailureNotice::none;  // what the user is told
};

// A run that has begun: its instruction is being recorded over the selection
// read from the window in front at the start, which gets the result.
struct OpenedCommand {
    Capture capture;
    PasteTarget target;
    std::string selection;
};

// Reads the selection of the window in front, once; with nothing selected
// nothing more happens ("command-mode-error"). Otherwise opens the
// microphone, plays the start cue, shows the pill and sends
// "command-mode-started". A failure leaves no microphone open.
Task<std::expected<OpenedCommand, CommandError>> open_command_mode(AppHandle app);

// Plays the stop cue, closes the microphone, recognises the instruction and
// transforms the selection read at the start by it. A blank instruction
// calls nothing more ("command-mode-error" tells why). On any failure the
// pill is hidden at once.
Task<std::expected<std::string, CommandError>> finish_command_mode(AppHandle app, Capture capture,
                                                                   std::string selection);
