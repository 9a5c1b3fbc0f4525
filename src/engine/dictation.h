#pragma once
// The one owner of a dictation's life, from the press to the paste, and of a
// command-mode run likewise. Every trigger (the dictate shortcut held or
// toggled, the Fn key, the modifier hold, the command shortcut, the pages'
// own start and stop) hands its press or release to this owner, which runs
// on the session strand and alone decides what the event means in the
// state it finds:
//
//   idle --press--> starting --microphone open--> recording --stop--> processing --text--> pasting --> idle
//     starting/recording --release under 100 ms of the trigger that started it,
//                          or that trigger withdrawn--> idle (clip dropped)
//     starting --start failed--> idle;  processing --error--> idle
//   idle --command press--> command_starting --selection, microphone--> command_recording
//        --command press--> command_processing --> pasting --> idle
//     command_starting --nothing selected--> idle (nothing recorded)
//
// A stop is any trigger's usual stop (a push-to-talk, Fn or hold release, a
// toggle press, the page's stop): it ends the dictation recording, whoever
// started it. A press that finds a dictation processing is refused aloud: a
// log line and the "recording-refused" event, which the pill shows; one that
// comes while the text is being pasted starts the next dictation once the
// paste is done. The dictation owns what it started: its microphone, the
// window its text is for (saved at the press), the selection of a command
// run (read at its start), the timed hide of its pill, which does nothing
// once a newer one began.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <string>

#include "core/app_handle.h"
#include "core/runtime.h"

enum class DictationState : std::uint8_t {
    idle,
    starting,  // the microphone is opening
    recording,
    processing,  // speech to text, and its post-processing
    pasting,
    command_starting,  // the selection is read, the microphone opens
    command_recording,
    command_processing,  // instruction, transform and paste
};

// The DictationMode (0 normal, 1 rewrite, 2 translate, 3 both) of the last
// Fn press that started a dictation; every other trigger runs in it too.
inline std::atomic<std::uint8_t> DICTATION_MODE{0};

enum class Trigger : std::uint8_t { push_to_talk, toggle, fn_key, modifier_hold, command, page };

// How a held trigger was let go: a hold under the minimum starts nothing
// worth sending, so its recording is dropped.
enum class Release : std::uint8_t { held, too_short };

// Inputs from the hotkey handlers: any thread, never waiting. Each is queued
// on the session strand behind the inputs before it.
// `fn_mode` is the DictationMode an Fn press chose; other triggers pass 0.
void dictate_pressed(const AppHandle& app, Trigger trigger, std::uint8_t fn_mode = 0);
void dictate_released(const AppHandle& app, Trigger trigger, Release release, std::chrono::milliseconds held);
void command_pressed(const AppHandle& app);
// The trigger's keys are no longer watched as they were (the shortcuts were
// registered anew): a recording it started could never see its release, so
// it ends as a dropped tap.
void trigger_withdrawn(const AppHandle& app, Trigger trigger);

// The pages' commands, awaited on the session strand. They return the
// answers of the recording and command-mode operations ("Already recording",
// "Not recording", ...); a page stop returns the text and pastes nothing.
Task<std::expected<void, std::string>> start_recording(AppHandle app);
Task<std::expected<std::string, std::string>> stop_recording(AppHandle app);
Task<std::expected<void, std::string>> start_command_mode(AppHandle app);
Task<std::expected<std::string, std::string>> stop_command_mode(AppHandle app);

// Views of the state for any thread.
DictationState dictation_state();
// The microphone is taken by a dictation or an instruction (is_recording).
bool dictation_recording();
// Command mode is on: its selection is read or its instruction recorded.
bool command_mode_active();

// Back to idle with nothing pending, for tests between cases.
void reset_dictation_for_tests();
