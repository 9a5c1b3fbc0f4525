#include "platform/linux/physical_keys.h"

#include <linux/input-event-codes.h>

namespace {
struct Place {
    std::string_view code;
    int evdev;
};

constexpr Place PLACES[] = {
    {"KeyA", KEY_A}, {"KeyB", KEY_B}, {"KeyC", KEY_C}, {"KeyD", KEY_D}, {"KeyE", KEY_E}, {"KeyF", KEY_F},
    {"KeyG", KEY_G}, {"KeyH", KEY_H}, {"KeyI", KEY_I}, {"KeyJ", KEY_J}, {"KeyK", KEY_K}, {"KeyL", KEY_L},
    {"KeyM", KEY_M}, {"KeyN", KEY_N}, {"KeyO", KEY_O}, {"KeyP", KEY_P}, {"KeyQ", KEY_Q}, {"KeyR", KEY_R},
    {"KeyS", KEY_S}, {"KeyT", KEY_T}, {"KeyU", KEY_U}, {"KeyV", KEY_V}, {"KeyW", KEY_W}, {"KeyX", KEY_X},
    {"KeyY", KEY_Y}, {"KeyZ", KEY_Z},
    {"Digit1", KEY_1}, {"Digit2", KEY_2}, {"Digit3", KEY_3}, {"Digit4", KEY_4}, {"Digit5", KEY_5},
    {"Digit6", KEY_6}, {"Digit7", KEY_7}, {"Digit8", KEY_8}, {"Digit9", KEY_9}, {"Digit0", KEY_0},
    {"F1", KEY_F1}, {"F2", KEY_F2}, {"F3", KEY_F3}, {"F4", KEY_F4}, {"F5", KEY_F5}, {"F6", KEY_F6},
    {"F7", KEY_F7}, {"F8", KEY_F8}, {"F9", KEY_F9}, {"F10", KEY_F10}, {"F11", KEY_F11}, {"F12", KEY_F12},
    {"Space", KEY_SPACE}, {"Enter", KEY_ENTER}, {"Tab", KEY_TAB}, {"Escape", KEY_ESC},
    {"Backspace", KEY_BACKSPACE}, {"Delete", KEY_DELETE}, {"Insert", KEY_INSERT},
    {"Home", KEY_HOME}, {"End", KEY_END}, {"PageUp", KEY_PAGEUP}, {"PageDown", KEY_PAGEDOWN},
    {"ArrowUp", KEY_UP}, {"ArrowDown", KEY_DOWN}, {"ArrowLeft", KEY_LEFT}, {"ArrowRight", KEY_RIGHT},
    {"Minus", KEY_MINUS}, {"Equal", KEY_EQUAL}, {"Quote", KEY_APOSTROPHE}, {"Comma", KEY_COMMA},
    {"Period", KEY_DOT}, {"Slash", KEY_SLASH}, {"Semicolon", KEY_SEMICOLON}, {"Backslash", KEY_BACKSLASH},
    {"Backquote", KEY_GRAVE}, {"BracketLeft", KEY_LEFTBRACE}, {"BracketRight", KEY_RIGHTBRACE},
    {"ControlLeft", KEY_LEFTCTRL}, {"ShiftLeft", KEY_LEFTSHIFT},
};

constexpr int EVDEV_TO_X_KEYCODE = 8;
}  // namespace

std::optional<KeyCode> keycode_at(std::string_view code) {
    for (const auto& place : PLACES) {
        if (place.code == code) return static_cast<KeyCode>(place.evdev + EVDEV_TO_X_KEYCODE);
    }
    return std::nullopt;
}
