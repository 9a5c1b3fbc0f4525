#pragma once
// One call that puts every process-wide value back to its start, so that a
// test begins as a fresh process would. The dictation in hand is the owner's
// (engine/dictation.h, reset_dictation_for_tests), not a value: tests that run
// the owner reset it themselves.
#include "engine/capture_state.h"
#include "engine/dictation.h"
#include "engine/injection.h"
#include "engine/key_listener_state.h"
#include "engine/shortcut_state.h"
#include "shell/settings_state.h"
#include "speech/cloud_client.h"
#include "speech/local_stt.h"

inline void reset_process_state() {
    reset_settings_state();
    reset_cloud_client_state();
    reset_local_stt_state();
    reset_shortcut_state();
    reset_key_listener_state();
    reset_capture_state();
    DICTATION_MODE.store(0);
    INJECT_FAIL_COUNT.store(0);
}
