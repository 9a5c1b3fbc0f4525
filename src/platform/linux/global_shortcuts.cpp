#include "platform/global_shortcuts.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <glib-unix.h>

#include <optional>
#include <utility>
#include <vector>

#include "platform/linux/physical_keys.h"

// Passive key grabs on the root window of a connection of our own, read on
// the GLib main loop (the desktop's main thread). Everything here runs on
// that thread. A grab is on the keycode at the combination's place on the
// keyboard, not on whichever key makes a letter in the current layout.

namespace {
struct Grab {
    KeyCombination combination;
    KeyCode keycode;
    unsigned int modifiers;
    bool held = false;
};

struct Service {
    Display* display = nullptr;
    Window root = 0;
    ShortcutHandler handler;
    std::vector<Grab> grabs;
};

Service* SERVICE = nullptr;

// The modifier bit that the key producing `keysym` sets, or 0.
unsigned int modifier_mask_of(Display* display, KeySym keysym) {
    KeyCode keycode = XKeysymToKeycode(display, keysym);
    if (keycode == 0) return 0;
    XModifierKeymap* map = XGetModifierMapping(display);
    if (!map) return 0;
    unsigned int mask = 0;
    for (int modifier = 0; modifier < 8 && mask == 0; ++modifier) {
        for (int k = 0; k < map->max_keypermod; ++k) {
            if (map->modifiermap[modifier * map->max_keypermod + k] == keycode) {
                mask = 1u << modifier;
                break;
            }
        }
    }
    XFreeModifiermap(map);
    return mask;
}

unsigned int alt_mask(Display* display) {
    unsigned int mask = modifier_mask_of(display, XK_Alt_L);
    return mask ? mask : Mod1Mask;
}

unsigned int super_mask(Display* display) {
    unsigned int mask = modifier_mask_of(display, XK_Super_L);
    return mask ? mask : Mod4Mask;
}

unsigned int x_modifiers(Display* display, const ShortcutModifiers& modifiers) {
    unsigned int mask = 0;
    if (modifiers.alt) mask |= alt_mask(display);
    if (modifiers.control) mask |= ControlMask;
    if (modifiers.shift) mask |= ShiftMask;
    if (modifiers.super) mask |= super_mask(display);
    return mask;
}

// A grab must also hold while Caps Lock or Num Lock is on.
std::vector<unsigned int> lock_variants(Display* display) {
    unsigned int num_lock = modifier_mask_of(display, XK_Num_Lock);
    std::vector<unsigned int> variants{0, LockMask};
    if (num_lock != 0 && num_lock != LockMask) {
        variants.push_back(num_lock);
        variants.push_back(num_lock | LockMask);
    }
    return variants;
}

std::string describe(const KeyCombination& combination) {
    std::string text;
    if (combination.modifiers.control) text += "Ctrl+";
    if (combination.modifiers.alt) text += "Alt+";
    if (combination.modifiers.shift) text += "Shift+";
    if (combination.modifiers.super) text += "Super+";
    return text + combination.key;
}

// X reports a refused grab later, as an error event; this collects the
// errors of our connection while a request is synchronised.
Display* TRAPPED_DISPLAY = nullptr;
int TRAPPED_ERROR = 0;
XErrorHandler PREVIOUS_HANDLER = nullptr;

int trap_error(Display* display, XErrorEvent* error) {
    if (display == TRAPPED_DISPLAY) {
        if (TRAPPED_ERROR == 0) TRAPPED_ERROR = error->error_code;
        return 0;
    }
    return PREVIOUS_HANDLER ? PREVIOUS_HANDLER(display, error) : 0;
}

template <typename Requests>
int first_error_of(Display* display, Requests&& requests) {
    XSync(display, False);
    TRAPPED_DISPLAY = display;
    TRAPPED_ERROR = 0;
    PREVIOUS_HANDLER = XSetErrorHandler(trap_error);
    requests();
    XSync(display, False);
    XSetErrorHandler(PREVIOUS_HANDLER);
    TRAPPED_DISPLAY = nullptr;
    return TRAPPED_ERROR;
}

unsigned int compared_modifiers(Display* display) {
    return ShiftMask | ControlMask | alt_mask(display) | super_mask(display);
}

void dispatch(Service& service, const XEvent& event) {
    if (event.type == MappingNotify) {
        XMappingEvent mapping = event.xmapping;
        XRefreshKeyboardMapping(&mapping);
        return;
    }
    if (event.type != KeyPress && event.type != KeyRelease) return;
    const XKeyEvent& key = event.xkey;
    for (Grab& grab : service.grabs) {
        if (grab.keycode != key.keycode) continue;
        ShortcutState state;
        if (event.type == KeyPress) {
            if ((key.state & compared_modifiers(service.display)) != grab.modifiers) continue;
            // The keyboard repeats a held key as further presses.
            if (grab.held) return;
            grab.held = true;
            state = ShortcutState::pressed;
        } else {
            if (!grab.held) continue;
            grab.held = false;
            state = ShortcutState::released;
        }
        // A copy: the handler may change the registrations.
        KeyCombination combination = grab.combination;
        service.handler(combination, state);
        return;
    }
}

void drain_events() {
    if (!SERVICE) return;
    while (XPending(SERVICE->display) > 0) {
        XEvent event;
        XNextEvent(SERVICE->display, &event);
        dispatch(*SERVICE, event);
    }
}

gboolean on_connection_readable(gint, GIOCondition, gpointer) {
    drain_events();
    return G_SOURCE_CONTINUE;
}

// A synchronised request may have read events into Xlib's queue, where the
// file-descriptor watch does not see them.
void drain_queued_events_later() {
    if (SERVICE && XQLength(SERVICE->display) > 0) {
        g_idle_add([](gpointer) -> gboolean {
            drain_events();
            return G_SOURCE_REMOVE;
        }, nullptr);
    }
}
}  // namespace

std::expected<void, std::string> install_global_shortcut_service(ShortcutHandler handler) {
    if (SERVICE) {
        SERVICE->handler = std::move(handler);
        return {};
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) return std::unexpected(std::string("cannot open the X display"));
    Bool detectable = False;
    XkbSetDetectableAutoRepeat(display, True, &detectable);
    SERVICE = new Service{display, DefaultRootWindow(display), std::move(handler), {}};
    // Ahead of redraws and page messages that are ready at the same moment:
    // a release is what the user waits on.
    g_unix_fd_add_full(G_PRIORITY_HIGH, ConnectionNumber(display), G_IO_IN, on_connection_readable, nullptr, nullptr);
    return {};
}

std::expected<void, std::string> register_global_shortcut(const KeyCombination& combination) {
    if (!SERVICE) return std::unexpected(std::string("the global-shortcut service is not running"));
    Display* display = SERVICE->display;
    for (const Grab& grab : SERVICE->grabs) {
        if (grab.combination == combination) return std::unexpected(describe(combination) + " is already registered");
    }
    // The key is a place on the keyboard: the grab stays on it whatever the
    // layout makes of it.
    std::optional<KeyCode> keycode = keycode_at(combination.key);
    if (!keycode) return std::unexpected("no key of this keyboard is " + combination.key);

    unsigned int modifiers = x_modifiers(display, combination.modifiers);
    std::vector<unsigned int> variants = lock_variants(display);
    int error = first_error_of(display, [&] {
        for (unsigned int variant : variants) {
            XGrabKey(display, *keycode, modifiers | variant, SERVICE->root, False, GrabModeAsync, GrabModeAsync);
        }
    });
    if (error != 0) {
        first_error_of(display, [&] {
            for (unsigned int variant : variants) XUngrabKey(display, *keycode, modifiers | variant, SERVICE->root);
        });
        drain_queued_events_later();
        if (error == BadAccess) return std::unexpected(describe(combination) + " is already taken by another program");
        return std::unexpected(describe(combination) + " could not be grabbed (X error " + std::to_string(error) + ")");
    }
    SERVICE->grabs.push_back({combination, *keycode, modifiers});
    drain_queued_events_later();
    return {};
}

std::expected<void, std::string> unregister_all_global_shortcuts() {
    if (!SERVICE) return std::unexpected(std::string("the global-shortcut service is not running"));
    // Grabs belong to the connection that made them: this removes ours only.
    int error = first_error_of(SERVICE->display,
                               [] { XUngrabKey(SERVICE->display, AnyKey, AnyModifier, SERVICE->root); });
    SERVICE->grabs.clear();
    drain_queued_events_later();
    if (error != 0) return std::unexpected("ungrabbing failed (X error " + std::to_string(error) + ")");
    return {};
}
