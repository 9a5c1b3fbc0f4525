#pragma once
// A listen-only tap on the session's modifier keys. It reports a
// flags-changed event whenever a modifier key goes down or up, with the
// modifiers then held as CGEventFlags bits and the key's macOS key code. It
// never changes or holds back a key. A tap listens from the moment it is
// made, on whichever thread; its events wait in it until the loop of the
// thread it is added to serves them, and from then on it belongs to that
// thread. Enabling may be done from any thread.
#include <chrono>
#include <cstdint>
#include <functional>

class EventTap;

namespace event_flag {
inline constexpr std::uint64_t ALPHA_SHIFT = 0x10000;  // Caps Lock is on
inline constexpr std::uint64_t SHIFT = 0x20000;
inline constexpr std::uint64_t CONTROL = 0x40000;
inline constexpr std::uint64_t ALTERNATE = 0x80000;
inline constexpr std::uint64_t COMMAND = 0x100000;  // Super
inline constexpr std::uint64_t SECONDARY_FN = 0x800000;
}  // namespace event_flag

inline constexpr std::int64_t FN_KEY_CODE = 63;

enum class TapEventType : std::uint32_t {
    flags_changed = 12,
    disabled_by_timeout = 0xFFFFFFFE,
    disabled_by_user_input = 0xFFFFFFFF,
};

struct TapEvent {
    TapEventType type = TapEventType::flags_changed;
    std::uint64_t flags = 0;
    std::int64_t key_code = 0;
    std::chrono::steady_clock::time_point at;  // when the tap received it (monotonic)
};

// Runs on the thread of the tap's loop, one event at a time.
using TapCallback = std::function<void(EventTap* tap, const TapEvent& event)>;

// Null when the desktop does not let this process listen to the keyboard.
// The tap hands on nothing until it is enabled: events its loop reads while
// it is off are dropped.
EventTap* create_event_tap(TapCallback callback);

// Lets the calling thread's loop serve the tap, the events that waited
// since it was made first; false when it cannot.
bool add_event_tap_to_current_loop(EventTap* tap);

// Any thread.
void set_event_tap_enabled(EventTap* tap, bool enabled);

// Whether the desktop itself may switch an enabled tap off (for a slow
// callback or user input); only then does a tap need re-enabling by a timer.
bool system_may_disable_event_taps();

// A repeating timer on the calling thread's loop; false when it cannot be made.
bool add_loop_timer(std::chrono::milliseconds first_after, std::chrono::milliseconds interval,
                    std::function<void()> callout);

// Serves the taps and timers of the calling thread for the life of the process.
void run_current_loop();
