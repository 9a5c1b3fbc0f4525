#pragma once
// One dictation's recording and its turning into text. Pasting is the
// caller's business.
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_handle.h"
#include "core/runtime.h"
#include "engine/capture_error.h"
#include "engine/failure_notice.h"
#include "engine/injection.h"

// The two halves of a dictation, run by its owner (engine/dictation.h) on
// the session strand; neither looks at the session's state.
//
// Opening: saves the front application, opens the microphone, plays the
// start cue, shows the pill and tells the pages. A failure leaves no
// microphone open.
Task<std::expected<void, CaptureError>> open_dictation(AppHandle app);

// What a finished dictation gives: its final text and the keys its cloud
// reply asked for, to be pressed after the paste ("press enter").
struct StoppedDictation {
    std::string text;
    std::vector<std::string> keys_after_paste;
};

// Finishing: closes the microphone and turns the recording into the final
// text (cloud, or on-device recognition post-processed by the dictation
// mode), tells the pages the result. On an error the pill is hidden at once;
// the error says what the user is to be told. An on-device recognition that
// could not get a recognition state sends this recording to the cloud,
// when audio may leave the machine.
Task<std::expected<StoppedDictation, DictationError>> finish_dictation(AppHandle app);

// With the on-device engine chosen no audio may leave the machine.
bool audio_stays_on_device();
// What a dictation that may not send its audio says without a model: none
// was downloaded, or the one there would not load.
DictationError missing_model_error();

// Closes the capture and gives its samples at 16 kHz, for recognition on the
// device; the slow part runs on the blocking pool.
Task<std::expected<std::vector<float>, CaptureError>> take_16k_capture();

// Shows the recording pill, unless the user turned it off.
void show_pill(const AppHandle& app);

// Drops whatever a recording captured, for one that ends unheard.
void drop_recorded_audio();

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
