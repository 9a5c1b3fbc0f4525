#include "platform/event_tap.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>
#include <poll.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <vector>

// XInput2 raw key events on a connection of the tap's own: they reach every
// client that selects them on the root window, even while another client
// has the keyboard grabbed. Only modifier keys (and the Fn key, the key
// whose keysym is XF86Fn) make events, as flags-changed events do. Keys sent
// through XTest (our own paste and copy chords among them) are not the
// user's: each raw event names the device it came from, and the XTest
// devices are left out.

namespace {
struct ModifierKey {
    std::int64_t mac_key_code = -1;  // -1: not a modifier key
    std::uint64_t flag = 0;
};

struct KeysymRole {
    KeySym keysym;
    ModifierKey role;
};

constexpr KeysymRole MODIFIER_KEYSYMS[] = {
    {XK_Shift_L, {56, event_flag::SHIFT}},
    {XK_Shift_R, {60, event_flag::SHIFT}},
    {XK_Control_L, {59, event_flag::CONTROL}},
    {XK_Control_R, {62, event_flag::CONTROL}},
    {XK_Alt_L, {58, event_flag::ALTERNATE}},
    {XK_Alt_R, {61, event_flag::ALTERNATE}},
    {XK_ISO_Level3_Shift, {61, event_flag::ALTERNATE}},  // AltGr sits where the right Option key does
    {XK_Super_L, {55, event_flag::COMMAND}},
    {XK_Super_R, {54, event_flag::COMMAND}},
    {XK_Caps_Lock, {57, event_flag::ALPHA_SHIFT}},
};

// The header's XF86XK_Fn is not usable outside it; the keysym's name is.
const KeySym FN_KEYSYM = XStringToKeysym("XF86Fn");
constexpr ModifierKey FN_KEY{FN_KEY_CODE, event_flag::SECONDARY_FN};

constexpr int KEYCODES = 256;
}  // namespace

class EventTap {
public:
    Display* display = nullptr;
    int xi_opcode = 0;
    int xkb_event_base = -1;
    TapCallback callback;
    std::atomic<bool> enabled{false};
    std::array<ModifierKey, KEYCODES> keys{};
    std::array<bool, KEYCODES> down{};
    bool caps_lock_on = false;
    std::vector<int> xtest_devices;

    // The server marks the devices that XTest input comes through with this
    // property; a new master device brings its own.
    void learn_xtest_devices() {
        xtest_devices.clear();
        Atom marker = XInternAtom(display, "XTEST Device", True);
        if (marker == None) return;
        int count = 0;
        XIDeviceInfo* devices = XIQueryDevice(display, XIAllDevices, &count);
        if (!devices) return;
        for (int i = 0; i < count; ++i) {
            if (devices[i].use != XISlaveKeyboard) continue;
            int property_count = 0;
            Atom* properties = XIListProperties(display, devices[i].deviceid, &property_count);
            if (!properties) continue;
            if (std::find(properties, properties + property_count, marker) != properties + property_count) {
                xtest_devices.push_back(devices[i].deviceid);
            }
            XFree(properties);
        }
        XIFreeDeviceInfo(devices);
    }

    bool from_xtest(int source_device) const {
        return std::find(xtest_devices.begin(), xtest_devices.end(), source_device) != xtest_devices.end();
    }

    void learn_keyboard_mapping() {
        keys.fill({});
        int min_keycode = 0, max_keycode = 0;
        XDisplayKeycodes(display, &min_keycode, &max_keycode);
        int per_keycode = 0;
        KeySym* map = XGetKeyboardMapping(display, static_cast<KeyCode>(min_keycode), max_keycode - min_keycode + 1,
                                          &per_keycode);
        if (!map) return;
        for (int keycode = min_keycode; keycode <= max_keycode && keycode < KEYCODES; ++keycode) {
            KeySym* syms = map + (keycode - min_keycode) * per_keycode;
            KeySym first = per_keycode > 0 && syms[0] != NoSymbol ? syms[0] : (per_keycode > 1 ? syms[1] : NoSymbol);
            if (first == NoSymbol) continue;
            if (first == FN_KEYSYM) keys[keycode] = FN_KEY;
            for (const auto& known : MODIFIER_KEYSYMS) {
                if (known.keysym == first) keys[keycode] = known.role;
            }
        }
        XFree(map);
    }

    std::uint64_t flags() const {
        std::uint64_t held = caps_lock_on ? event_flag::ALPHA_SHIFT : 0;
        for (int keycode = 0; keycode < KEYCODES; ++keycode) {
            if (down[keycode] && keys[keycode].flag != event_flag::ALPHA_SHIFT) held |= keys[keycode].flag;
        }
        return held;
    }

    void on_raw_key(int keycode, bool press) {
        if (keycode < 0 || keycode >= KEYCODES || keys[keycode].mac_key_code < 0) return;
        // A held key repeats its press, and some sources send a release twice.
        if (down[keycode] == press) return;
        down[keycode] = press;
        if (keys[keycode].flag == event_flag::ALPHA_SHIFT) {
            if (!press) return;  // Caps Lock changes the flags when it goes down
            caps_lock_on = !caps_lock_on;
        }
        if (!enabled.load()) return;
        callback(this, TapEvent{TapEventType::flags_changed, flags(), keys[keycode].mac_key_code,
                                std::chrono::steady_clock::now()});
    }

    void read_events() {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MappingNotify) {
                XRefreshKeyboardMapping(&event.xmapping);
                learn_keyboard_mapping();
                continue;
            }
            // With XKB in use the server tells of a new keymap (xmodmap) this way.
            if (event.type == xkb_event_base) {
                learn_keyboard_mapping();
                continue;
            }
            if (event.type != GenericEvent || event.xcookie.extension != xi_opcode) continue;
            if (!XGetEventData(display, &event.xcookie)) continue;
            int type = event.xcookie.evtype;
            if (type == XI_RawKeyPress || type == XI_RawKeyRelease) {
                auto* raw = static_cast<XIRawEvent*>(event.xcookie.data);
                if (!from_xtest(raw->sourceid)) on_raw_key(raw->detail, type == XI_RawKeyPress);
            } else if (type == XI_HierarchyChanged) {
                learn_xtest_devices();
            }
            XFreeEventData(display, &event.xcookie);
        }
    }
};

namespace {
struct LoopTimer {
    std::chrono::steady_clock::time_point next;
    std::chrono::milliseconds interval;
    std::function<void()> callout;
};

struct Loop {
    std::vector<EventTap*> taps;
    std::vector<LoopTimer> timers;
};

thread_local Loop CURRENT_LOOP;

int poll_timeout_ms(const Loop& loop) {
    if (loop.timers.empty()) return -1;
    auto now = std::chrono::steady_clock::now();
    auto soonest = loop.timers.front().next;
    for (const auto& timer : loop.timers) soonest = std::min(soonest, timer.next);
    if (soonest <= now) return 0;
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(soonest - now).count());
}

void fire_due_timers(Loop& loop) {
    auto now = std::chrono::steady_clock::now();
    for (auto& timer : loop.timers) {
        if (timer.next > now) continue;
        timer.callout();
        while (timer.next <= now) timer.next += timer.interval;
    }
}

// X reports a refused selection later, as an error event.
Display* SELECTING_DISPLAY = nullptr;
int SELECT_ERROR = 0;
XErrorHandler PREVIOUS_HANDLER = nullptr;

int remember_error(Display* display, XErrorEvent* error) {
    if (display != SELECTING_DISPLAY) return PREVIOUS_HANDLER ? PREVIOUS_HANDLER(display, error) : 0;
    if (SELECT_ERROR == 0) SELECT_ERROR = error->error_code;
    return 0;
}

// The server sends the raw key events from here on; they wait in the
// connection until a loop reads them.
bool select_raw_key_events(Display* display) {
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawKeyPress);
    XISetMask(bits, XI_RawKeyRelease);
    unsigned char hierarchy_bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(hierarchy_bits, XI_HierarchyChanged);
    XIEventMask masks[] = {{XIAllMasterDevices, sizeof(bits), bits},
                           {XIAllDevices, sizeof(hierarchy_bits), hierarchy_bits}};
    XSync(display, False);
    SELECTING_DISPLAY = display;
    SELECT_ERROR = 0;
    PREVIOUS_HANDLER = XSetErrorHandler(remember_error);
    XISelectEvents(display, DefaultRootWindow(display), masks, 2);
    XSync(display, False);
    XSetErrorHandler(PREVIOUS_HANDLER);
    SELECTING_DISPLAY = nullptr;
    return SELECT_ERROR == 0;
}
}  // namespace

EventTap* create_event_tap(TapCallback callback) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return nullptr;
    int opcode = 0, event_base = 0, error_base = 0;
    int major = 2, minor = 2;
    if (!XQueryExtension(display, "XInputExtension", &opcode, &event_base, &error_base) ||
        XIQueryVersion(display, &major, &minor) != Success || major < 2 || !select_raw_key_events(display)) {
        XCloseDisplay(display);
        return nullptr;
    }
    auto* tap = new EventTap;
    tap->display = display;
    tap->xi_opcode = opcode;
    tap->callback = std::move(callback);
    tap->learn_keyboard_mapping();
    tap->learn_xtest_devices();
    char keymap[32] = {};
    XQueryKeymap(display, keymap);
    for (int keycode = 0; keycode < KEYCODES; ++keycode) {
        bool is_down = keymap[keycode / 8] & (1 << (keycode % 8));
        if (tap->keys[keycode].flag != event_flag::ALPHA_SHIFT) tap->down[keycode] = is_down;
    }
    int xkb_opcode = 0, xkb_error_base = 0, xkb_major = XkbMajorVersion, xkb_minor = XkbMinorVersion;
    if (XkbQueryExtension(display, &xkb_opcode, &tap->xkb_event_base, &xkb_error_base, &xkb_major, &xkb_minor)) {
        XkbSelectEvents(display, XkbUseCoreKbd, XkbMapNotifyMask, XkbMapNotifyMask);
    } else {
        tap->xkb_event_base = -1;
    }
    XkbStateRec state{};
    if (XkbGetState(display, XkbUseCoreKbd, &state) == Success) tap->caps_lock_on = state.locked_mods & LockMask;
    return tap;
}

bool add_event_tap_to_current_loop(EventTap* tap) {
    CURRENT_LOOP.taps.push_back(tap);
    return true;
}

void set_event_tap_enabled(EventTap* tap, bool enabled) { tap->enabled.store(enabled); }

// X hands raw events to every client that selected them, for as long as the
// connection lives; nothing on the server's side switches the tap off.
bool system_may_disable_event_taps() { return false; }

bool add_loop_timer(std::chrono::milliseconds first_after, std::chrono::milliseconds interval,
                    std::function<void()> callout) {
    CURRENT_LOOP.timers.push_back({std::chrono::steady_clock::now() + first_after, interval, std::move(callout)});
    return true;
}

void run_current_loop() {
    Loop& loop = CURRENT_LOOP;
    std::vector<pollfd> fds;
    for (EventTap* tap : loop.taps) fds.push_back({ConnectionNumber(tap->display), POLLIN, 0});
    while (true) {
        // Events already in Xlib's queue do not make the socket readable.
        for (EventTap* tap : loop.taps) tap->read_events();
        poll(fds.data(), fds.size(), poll_timeout_ms(loop));
        fire_due_timers(loop);
    }
}
