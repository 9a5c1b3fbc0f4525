#pragma once
// The key listener: the Fn key (push-to-talk, with Control and Alt choosing
// the dictation mode) and the modifier hold of a "hold:" dictate shortcut,
// watched through a listen-only event tap on a thread of its own.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/app_handle.h"
#include "platform/event_tap.h"

inline constexpr std::size_t KEY_LISTENER_STACK_BYTES = 4 * 1024 * 1024;
inline constexpr std::chrono::milliseconds TRIGGER_DEBOUNCE{300};
inline constexpr std::chrono::milliseconds MINIMUM_HOLD{100};
inline constexpr std::chrono::milliseconds TAP_KEEPALIVE_INTERVAL{5000};

// The five modifier bits a hold is compared on.
inline constexpr std::uint64_t MODHOLD_COMPARED_FLAGS = 0x9E0000;

// Start-up's half, before the banner: makes the tap and switches it on, so
// that the keys are listened to from its return on; what they do waits in
// the tap until the key-listener thread serves it. Null (and said in the
// log) when the desktop lets no process listen to the keyboard.
EventTap* start_listening_for_keys();

// The body of the "key-listener" thread, given the tap start-up made:
// returns only when the tap cannot be served, otherwise serves it for the
// life of the process.
void key_listener_thread(EventTap* tap);

// Every path leaves the event as it was: the tap only listens.
void event_tap_callback(EventTap* tap, const TapEvent& event);
void event_tap_keepalive();
void reenable_event_tap();

void on_fn_pressed(const AppHandle& handle);
void on_fn_released(const AppHandle& handle);
void on_modhold_pressed(const AppHandle& handle);
void on_modhold_released(const AppHandle& handle);

// While suspended, Fn and hold presses start nothing (releases still count).
void suspend_key_triggers(bool suspended);

// The names of a DictationMode in the "[Fn Key] PRESSED" line and in the
// "[Fn PTT] Pressed" line.
std::string_view fn_key_mode_name(std::uint8_t mode);
std::string_view fn_ptt_mode_name(std::uint8_t mode);
