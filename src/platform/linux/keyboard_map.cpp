#include "platform/linux/keyboard_map.h"

#include <X11/Xutil.h>

ActiveLayout::ActiveLayout(Display* display) {
    map_ = XkbGetMap(display, XkbKeyTypesMask | XkbKeySymsMask | XkbModifierMapMask, XkbUseCoreKbd);
    XkbStateRec state{};
    if (XkbGetState(display, XkbUseCoreKbd, &state) == Success) group_ = state.group;
}

ActiveLayout::~ActiveLayout() {
    if (map_) XkbFreeKeyboard(map_, 0, True);
}

std::optional<KeyCode> ActiveLayout::key_making(KeySym keysym, unsigned int modifiers) const {
    if (!map_) return std::nullopt;
    for (int key = map_->min_key_code; key <= map_->max_key_code; ++key) {
        if (made_by(static_cast<KeyCode>(key), modifiers) == keysym) return static_cast<KeyCode>(key);
    }
    return std::nullopt;
}

KeySym ActiveLayout::made_by(KeyCode key, unsigned int modifiers) const {
    if (!map_) return NoSymbol;
    unsigned int consumed = 0;
    KeySym made = NoSymbol;
    if (!XkbTranslateKeyCode(map_, key, XkbBuildCoreState(modifiers, group_), &consumed, &made)) return NoSymbol;
    return made;
}

std::optional<KeyCode> ActiveLayout::unmapped_key() const {
    if (!map_) return std::nullopt;
    for (int key = map_->max_key_code; key >= map_->min_key_code; --key) {
        if (XkbKeyNumGroups(map_, key) == 0 && map_->map->modmap[key] == 0) return static_cast<KeyCode>(key);
    }
    return std::nullopt;
}

void lend_key(Display* display, KeyCode key, KeySym keysym) {
    KeySym lower = NoSymbol, upper = NoSymbol;
    XConvertCase(keysym, &lower, &upper);
    KeySym levels[] = {lower, upper};
    XChangeKeyboardMapping(display, key, 2, levels, 1);
}

void take_back_key(Display* display, KeyCode key) {
    KeySym nothing[] = {NoSymbol};
    XChangeKeyboardMapping(display, key, 1, nothing, 1);
}
