#pragma once
// What the key listener keeps between events: the Fn key's and the modifier
// hold's state, the handles its tasks are started with, and the event tap.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <optional>

#include "core/app_handle.h"

class EventTap;  // the key listener's event-tap port (platform event_tap)

using MonotonicTime = std::chrono::steady_clock::time_point;

inline std::atomic<std::uint8_t> FN_MODE{0};
inline std::atomic<bool> FN_PRESSED{false};
inline std::atomic<std::uint64_t> MODHOLD_FLAGS{0};
inline std::atomic<bool> MODHOLD_ACTIVE{false};
// An extra key broke the hold: no press counts until the hold's keys are all up.
inline std::atomic<bool> MODHOLD_BROKEN{false};

// Set before use: written by start-up before the key-listener thread starts,
// then only read on that thread.
inline std::optional<AppHandle> FN_PRESS_HANDLE;
inline std::optional<AppHandle> FN_RELEASE_HANDLE;
inline std::optional<AppHandle> MODHOLD_PRESS_HANDLE;
inline std::optional<AppHandle> MODHOLD_RELEASE_HANDLE;
inline std::optional<AppHandle> KEY_EVENT_HANDLE;

// Touched by the key-listener thread only.
inline std::optional<MonotonicTime> FN_PRESS_TIME;
inline std::optional<MonotonicTime> FN_RELEASE_TIME;
inline std::optional<MonotonicTime> MODHOLD_PRESS_TIME;
inline std::optional<MonotonicTime> MODHOLD_RELEASE_TIME;

// Stored once by start-up (release), read elsewhere (acquire).
inline std::atomic<EventTap*> EVENT_TAP{nullptr};

// Back to the start; for the tests' reset of the process state.
inline void reset_key_listener_state() {
    FN_MODE = 0;
    FN_PRESSED = false;
    MODHOLD_FLAGS = 0;
    MODHOLD_ACTIVE = false;
    MODHOLD_BROKEN = false;
    for (auto* handle : {&FN_PRESS_HANDLE, &FN_RELEASE_HANDLE, &MODHOLD_PRESS_HANDLE, &MODHOLD_RELEASE_HANDLE,
                         &KEY_EVENT_HANDLE})
        handle->reset();
    for (auto* time : {&FN_PRESS_TIME, &FN_RELEASE_TIME, &MODHOLD_PRESS_TIME, &MODHOLD_RELEASE_TIME}) time->reset();
    EVENT_TAP = nullptr;
}
