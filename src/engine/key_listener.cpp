#include "engine/key_listener.h"

#include <atomic>

#include "core/events.h"
#include "core/log.h"
#include "core/runtime.h"
#include "engine/dictation.h"
#include "engine/key_listener_state.h"
#include "platform/permissions.h"

namespace {
using event_flag::ALTERNATE;
using event_flag::COMMAND;
using event_flag::CONTROL;
using event_flag::SECONDARY_FN;
using event_flag::SHIFT;

bool within_debounce(const std::optional<MonotonicTime>& last_release, MonotonicTime now) {
    return last_release && now - *last_release < TRIGGER_DEBOUNCE;
}

std::int64_t whole_ms_since(const std::optional<MonotonicTime>& since, MonotonicTime now) {
    if (!since) return 0;
    return std::chrono::duration_cast<std::chrono::milliseconds>(now - *since).count();
}

// While the pages capture a new shortcut, presses of the Fn key and the hold
// start nothing: the user is showing the keys, not dictating. Releases still
// reach the dictation, so one that was running ends as it should.
std::atomic<bool> KEY_TRIGGERS_SUSPENDED{false};

// Returns false when the event ends here (the hold is not evaluated).
bool handle_fn_key(std::uint64_t flags, MonotonicTime now) {
    bool fn_down = flags & SECONDARY_FN;
    // Fn with Shift or Command is some other chord and starts nothing. Its
    // release is a release whatever else is held: the recording must end.
    if (fn_down && (flags & (SHIFT | COMMAND))) return false;
    std::uint8_t mode = ((flags & CONTROL) ? 1 : 0) + ((flags & ALTERNATE) ? 2 : 0);
    if (fn_down && !FN_PRESSED.load()) {
        if (within_debounce(FN_RELEASE_TIME, now)) return false;
        FN_PRESS_TIME = now;
        FN_PRESSED.store(true);
        FN_MODE.store(mode);
        log_line("[Fn Key] PRESSED — mode: {}", fn_key_mode_name(mode));
        if (FN_PRESS_HANDLE) on_fn_pressed(*FN_PRESS_HANDLE);
        if (KEY_EVENT_HANDLE) emit_fn_key_pressed(*KEY_EVENT_HANDLE, mode);
    } else if (!fn_down && FN_PRESSED.load()) {
        FN_RELEASE_TIME = now;
        FN_PRESSED.store(false);
        std::int64_t held = whole_ms_since(FN_PRESS_TIME, now);
        if (held >= MINIMUM_HOLD.count()) {
            log_line("[Fn Key] RELEASED (held {}ms)", held);
            if (FN_RELEASE_HANDLE) on_fn_released(*FN_RELEASE_HANDLE);
        } else if (FN_RELEASE_HANDLE) {
            // Too short to dictate, but the recording its press started must end.
            dictate_released(*FN_RELEASE_HANDLE, Trigger::fn_key, Release::too_short, std::chrono::milliseconds(held));
        }
        if (KEY_EVENT_HANDLE) emit_fn_key_released(*KEY_EVENT_HANDLE);
    }
    return true;
}

void handle_modifier_hold(std::uint64_t flags, MonotonicTime now) {
    std::uint64_t hold = MODHOLD_FLAGS.load();
    if (hold == 0) return;
    std::uint64_t held_set = flags & MODHOLD_COMPARED_FLAGS;
    // Letting go of the extra key that broke a hold leaves the hold's own
    // keys down: that is no new press, until they have all been let go.
    if (MODHOLD_BROKEN.load()) {
        if ((held_set & hold) == 0) MODHOLD_BROKEN.store(false);
        return;
    }
    if (held_set == hold) {
        if (MODHOLD_ACTIVE.load() || within_debounce(MODHOLD_RELEASE_TIME, now)) return;
        MODHOLD_PRESS_TIME = now;
        MODHOLD_ACTIVE.store(true);
        log_line("[ModHold] PRESSED (flags=0x{:X})", held_set);
        if (MODHOLD_PRESS_HANDLE) on_modhold_pressed(*MODHOLD_PRESS_HANDLE);
    } else if (MODHOLD_ACTIVE.load()) {
        // Another key joined the hold's own: the hold ends here, as at a release.
        if ((held_set & hold) == hold) MODHOLD_BROKEN.store(true);
        MODHOLD_RELEASE_TIME = now;
        MODHOLD_ACTIVE.store(false);
        std::int64_t held = whole_ms_since(MODHOLD_PRESS_TIME, now);
        if (held >= MINIMUM_HOLD.count()) {
            log_line("[ModHold] RELEASED (held {}ms)", held);
            if (MODHOLD_RELEASE_HANDLE) on_modhold_released(*MODHOLD_RELEASE_HANDLE);
        } else if (MODHOLD_RELEASE_HANDLE) {
            dictate_released(*MODHOLD_RELEASE_HANDLE, Trigger::modifier_hold, Release::too_short,
                             std::chrono::milliseconds(held));
        }
    }
}

void enable_stored_tap() {
    if (EventTap* tap = EVENT_TAP.load(std::memory_order_acquire)) set_event_tap_enabled(tap, true);
}
}  // namespace

std::string_view fn_key_mode_name(std::uint8_t mode) {
    switch (mode) {
        case 1: return "REWRITE (Fn+Ctrl)";
        case 2: return "TRANSLATE (Fn+Alt)";
        case 3: return "TRANSLATE+REWRITE (Fn+Ctrl+Alt)";
        default: return "NORMAL";
    }
}

std::string_view fn_ptt_mode_name(std::uint8_t mode) { return mode == 0 ? "normal" : fn_key_mode_name(mode); }

EventTap* start_listening_for_keys() {
    EventTap* tap = create_event_tap(event_tap_callback);
    if (!tap) {
        log_line("[KeyListener] CGEventTap FAILED — grant Input Monitoring permission:");
        log_line("System Settings → Privacy & Security → Input Monitoring");
        log_line("Then restart Quendrava.");
        (void)request_input_monitoring_access();
        return nullptr;
    }
    set_event_tap_enabled(tap, true);
    EVENT_TAP.store(tap, std::memory_order_release);
    log_line("[KeyListener] Listening for Fn key + modifier-hold shortcuts (with keep-alive)");
    return tap;
}

void key_listener_thread(EventTap* tap) {
    if (!add_event_tap_to_current_loop(tap)) {
        log_line("[KeyListener] Failed to create CFRunLoopSource");
        return;
    }
    // Without the timer the listener still works, only without the keep-alive.
    // Where nothing can switch the tap off, the timer would only wake this
    // thread every few seconds for nothing, all day long.
    if (system_may_disable_event_taps()) {
        (void)add_loop_timer(TAP_KEEPALIVE_INTERVAL, TAP_KEEPALIVE_INTERVAL, event_tap_keepalive);
    }
    run_current_loop();
}

void event_tap_callback(EventTap*, const TapEvent& event) {
    if (event.type == TapEventType::disabled_by_timeout || event.type == TapEventType::disabled_by_user_input) {
        if (EventTap* tap = EVENT_TAP.load(std::memory_order_acquire)) {
            set_event_tap_enabled(tap, true);
            log_line("[KeyListener] Re-enabled event tap");
        }
        return;
    }
    if (event.type != TapEventType::flags_changed) return;
    if (event.key_code == FN_KEY_CODE && !handle_fn_key(event.flags, event.at)) return;
    handle_modifier_hold(event.flags, event.at);
}

void event_tap_keepalive() { enable_stored_tap(); }

void reenable_event_tap() {
    EventTap* tap = EVENT_TAP.load(std::memory_order_acquire);
    if (!tap) return;
    set_event_tap_enabled(tap, true);
    log_line("[KeyListener] Explicitly re-enabled event tap");
}

// The dictation's owner decides what a press or release means in the state
// it finds; a hold completed by the Fn press's own event finds the Fn
// dictation starting and starts nothing more.
void on_fn_pressed(const AppHandle& handle) {
    if (KEY_TRIGGERS_SUSPENDED.load()) return;
    dictate_pressed(handle, Trigger::fn_key, FN_MODE.load());
}

void on_fn_released(const AppHandle& handle) {
    dictate_released(handle, Trigger::fn_key, Release::held, MINIMUM_HOLD);
}

void on_modhold_pressed(const AppHandle& handle) {
    if (KEY_TRIGGERS_SUSPENDED.load()) return;
    dictate_pressed(handle, Trigger::modifier_hold);
}

void on_modhold_released(const AppHandle& handle) {
    dictate_released(handle, Trigger::modifier_hold, Release::held, MINIMUM_HOLD);
}

void suspend_key_triggers(bool suspended) { KEY_TRIGGERS_SUSPENDED.store(suspended); }
