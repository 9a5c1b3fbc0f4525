#pragma once
// The process-wide state: a fixed set of values shared by more than one
// operation. Each lock-guarded value has a mutex of its own; flags and
// counters are sequentially consistent atomics. Every value is constant-
// initialised and lives until the process ends.
//
// Lock order where locks nest (the level meter and partial transcription
// only): AUDIO_BUFFER, then the SampleBuffer's own lock, then SAMPLE_RATE.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/locked.h"
#include "core/app_handle.h"
#include "core/sample_buffer.h"
#include "core/app_settings.h"

class LocalModel;  // a loaded whisper.cpp context (speech services)
class HttpClient;  // the shared client of the cloud calls (speech services)
class EventTap;    // the key listener's event-tap port (platform event_tap)
class AudioInputStream;  // a running capture; dropping the last owner stops it (platform audio_input)

using MonotonicTime = std::chrono::steady_clock::time_point;

// Lock-guarded values.
inline Locked<std::optional<AppSettings>> SETTINGS;
inline Locked<std::optional<std::string>> DICTATE_SHORTCUT;
inline Locked<std::optional<std::string>> COMMAND_SHORTCUT;
inline Locked<std::optional<std::string>> AUTH_TOKEN;
inline Locked<std::optional<std::string>> PREVIOUS_APP;  // never cleared once set
inline Locked<std::uint64_t> PREVIOUS_WINDOW{0};         // the window of PREVIOUS_APP that was in front; 0 = none
inline Locked<std::optional<std::string>> VOCABULARY;
inline Locked<std::uint32_t> SAMPLE_RATE{16000};
inline Locked<std::shared_ptr<SampleBuffer>> AUDIO_BUFFER;          // null = absent
inline Locked<std::shared_ptr<AudioInputStream>> AUDIO_STREAM;      // null = absent
inline Locked<std::shared_ptr<LocalModel>> LOCAL_STT;               // null = absent

// Atomic values.
inline std::atomic<std::uint8_t> FN_MODE{0};
inline std::atomic<bool> FN_PRESSED{false};
inline std::atomic<std::uint64_t> MODHOLD_FLAGS{0};
inline std::atomic<bool> MODHOLD_ACTIVE{false};

// Once-built value.
inline OnceSlot<std::shared_ptr<HttpClient>> HTTP_CLIENT;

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

// Stored once on the key-listener thread (release), read elsewhere (acquire).
inline std::atomic<EventTap*> EVENT_TAP{nullptr};
