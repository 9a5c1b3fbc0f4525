#pragma once
// The one paste of a finished dictation's or command run's text, whatever
// started it: into the window saved at the start, brought back first, and
// only while it is still there and takes the focus; where the text cannot go
// there it is left on the clipboard for good and the user is told once. The
// pages hear the outcome, and failed pastes in a row are counted, the same
// way for every trigger; the trigger only names itself in the log lines.
#include <optional>
#include <string>
#include <vector>

#include "core/app_handle.h"
#include "core/runtime.h"
#include "engine/dictation.h"
#include "engine/paste_target.h"

enum class PasteOutcome {
    pasted,  // the window took the text (and the keys the reply asked for followed)
    blank,   // nothing to paste
    kept,    // not pasted: the text is on the clipboard
    lost,    // not pasted, and the clipboard would not take it either
};

// Runs on the session strand; the refocus and the paste run on the blocking
// pool in one go, so the text waits for no trip back in between. A text that
// replaces a selection (`replaces`) is pasted only while the target still
// has that selection: a window loses it when another selects text (GTK drops
// its selection with the PRIMARY one), and a paste at the bare cursor would
// add the changed text beside the old.
Task<PasteOutcome> paste_into_target(AppHandle app, Trigger trigger, PasteTarget target, std::string text,
                                     std::vector<std::string> keys_after_paste,
                                     std::optional<std::string> replaces = std::nullopt);
