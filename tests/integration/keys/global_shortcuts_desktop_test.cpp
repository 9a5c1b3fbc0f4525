// The X11 global-shortcut service against a real X server and window manager,
// driven by xdotool and the user's keyboard device.
#include "platform/global_shortcuts.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include "desktop_commands.h"

namespace {
struct Heard {
    std::string combination;
    ShortcutState state;
    std::thread::id thread;
    bool operator==(const Heard& other) const { return combination == other.combination && state == other.state; }
};

std::ostream& operator<<(std::ostream& out, const Heard& heard) {
    return out << heard.combination << (heard.state == ShortcutState::pressed ? " pressed" : " released");
}

std::string name_of(const KeyCombination& c) {
    std::string text;
    if (c.modifiers.alt) text += "alt+";
    if (c.modifiers.control) text += "ctrl+";
    if (c.modifiers.shift) text += "shift+";
    if (c.modifiers.super) text += "super+";
    return text + c.key;
}

KeyCombination combo(ShortcutModifiers modifiers, const char* key) { return {modifiers, key}; }

constexpr ShortcutModifiers CTRL_SHIFT{.control = true, .shift = true};
constexpr auto PRESSED = ShortcutState::pressed;
constexpr auto RELEASED = ShortcutState::released;

// Runs the GLib main loop (this thread is the main thread) until `done` or
// the limit.
bool run_main_loop_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    bool timed_out = false;
    guint timer = g_timeout_add(static_cast<guint>(limit.count()), [](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
    }, &timed_out);
    while (!done() && !timed_out) g_main_context_iteration(nullptr, TRUE);
    if (!timed_out) g_source_remove(timer);
    return done();
}

class GlobalShortcutsDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        main_thread = std::this_thread::get_id();
        ASSERT_TRUE(install_global_shortcut_service([this](const KeyCombination& c, ShortcutState state) {
            heard.push_back({name_of(c), state, std::this_thread::get_id()});
        }));
        ASSERT_TRUE(unregister_all_global_shortcuts());
    }

    void TearDown() override { (void)unregister_all_global_shortcuts(); }

    bool hear(std::size_t count) {
        return run_main_loop_until([&] { return heard.size() >= count; });
    }

    void press_and_release(const std::string& keys) { ASSERT_TRUE(xdotool({"key", keys})); }

    std::thread::id main_thread;
    std::vector<Heard> heard;
};

TEST_F(GlobalShortcutsDesktop, HeldShortcutIsOnePressAndOneReleaseOnTheMainThread) {
    // Fast auto-repeat, so that holding the key for a while repeats it often.
    ASSERT_TRUE(run_command({"xset", "r", "rate", "100", "50"}));
    ASSERT_TRUE(register_global_shortcut(combo(CTRL_SHIFT, "Space")));

    ASSERT_TRUE(xdotool({"keydown", "ctrl+shift+space"}));
    ASSERT_TRUE(hear(1));
    // The X server repeats the held key from 100 ms on, 50 times a second:
    // held for 600 ms it sends some 25 further presses.
    run_main_loop_until([] { return false; }, std::chrono::milliseconds(600));
    ASSERT_TRUE(xdotool({"keyup", "space"}));
    ASSERT_TRUE(hear(2));
    ASSERT_TRUE(xdotool({"keyup", "ctrl+shift"}));

    EXPECT_EQ(heard, (std::vector<Heard>{{"ctrl+shift+Space", PRESSED, {}}, {"ctrl+shift+Space", RELEASED, {}}}));
    for (const auto& h : heard) EXPECT_EQ(h.thread, main_thread);
}

TEST_F(GlobalShortcutsDesktop, LockKeysDoNotHideTheShortcutAndModifiersMustMatchExactly) {
    ASSERT_TRUE(register_global_shortcut(combo(CTRL_SHIFT, "Space")));
    // Extra modifiers make another combination, which nobody registered.
    press_and_release("ctrl+alt+shift+space");
    press_and_release("ctrl+space");
    for (const char* lock : {"Num_Lock", "Caps_Lock"}) {
        SCOPED_TRACE(lock);
        heard.clear();
        ASSERT_TRUE(xdotool({"key", lock}));
        press_and_release("ctrl+shift+space");
        ASSERT_TRUE(hear(2));
        ASSERT_TRUE(xdotool({"key", lock}));
        EXPECT_EQ(heard, (std::vector<Heard>{{"ctrl+shift+Space", PRESSED, {}}, {"ctrl+shift+Space", RELEASED, {}}}));
    }
}

TEST_F(GlobalShortcutsDesktop, EveryKeyOfTheGrammarCanBeGrabbedAndIsTheRightKey) {
    std::vector<std::string> codes = {"Space", "Enter", "Tab", "Escape", "Backspace", "Delete", "Home", "End",
                                      "PageUp", "PageDown", "ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight",
                                      "Minus", "Equal", "Quote", "Comma", "Period", "Slash", "Semicolon",
                                      "Backslash", "Backquote", "BracketLeft", "BracketRight"};
    for (char c = 'A'; c <= 'Z'; ++c) codes.push_back(std::string("Key") + c);
    for (char c = '0'; c <= '9'; ++c) codes.push_back(std::string("Digit") + c);
    for (int n = 1; n <= 12; ++n) codes.push_back("F" + std::to_string(n));
    // Not Ctrl+Alt: the X server keeps Ctrl+Alt+F1..F12 for switching terminals.
    for (const auto& code : codes) {
        auto registered = register_global_shortcut(combo(CTRL_SHIFT, code.c_str()));
        EXPECT_TRUE(registered) << code << ": " << (registered ? "" : registered.error());
    }
    // The keysym xdotool types and the code each should be.
    const std::pair<const char*, const char*> typed[] = {
        {"ctrl+shift+F5", "ctrl+shift+F5"},           {"ctrl+shift+bracketleft", "ctrl+shift+BracketLeft"},
        {"ctrl+shift+apostrophe", "ctrl+shift+Quote"}, {"ctrl+shift+3", "ctrl+shift+Digit3"},
        {"ctrl+shift+Prior", "ctrl+shift+PageUp"},    {"ctrl+shift+grave", "ctrl+shift+Backquote"},
        {"ctrl+shift+q", "ctrl+shift+KeyQ"},          {"ctrl+shift+Return", "ctrl+shift+Enter"},
        {"ctrl+shift+Left", "ctrl+shift+ArrowLeft"},  {"ctrl+shift+F12", "ctrl+shift+F12"},
    };
    std::vector<Heard> expected;
    for (const auto& [keys, code] : typed) {
        press_and_release(keys);
        expected.push_back({code, PRESSED, {}});
        expected.push_back({code, RELEASED, {}});
    }
    EXPECT_TRUE(hear(expected.size()));
    EXPECT_EQ(heard, expected);
}

// A shortcut names places on the keyboard: under any layout the grab is on
// the key at that place (X keycode = evdev code + 8), whatever letter the
// layout puts there, and every key of the grammar can be had.
TEST_F(GlobalShortcutsDesktop, TheGrabIsOnThePlaceOfTheKeyWhateverTheLayout) {
    struct Place {
        const char* code;
        int keycode;
    };
    // Places where AZERTY, Dvorak and the Russian layout put other characters.
    const Place places[] = {{"KeyQ", 24}, {"KeyW", 25}, {"KeyM", 58}, {"KeyV", 55}, {"Semicolon", 47},
                            {"Comma", 59}, {"Digit2", 11}, {"BracketLeft", 34}};
    for (const char* layout : {"fr", "us -variant dvorak", "ru", "us"}) {
        SCOPED_TRACE(layout);
        std::vector<std::string> setxkbmap{"setxkbmap"};
        std::string words(layout);
        for (std::size_t at = 0, next; at < words.size(); at = next + 1) {
            next = std::min(words.find(' ', at), words.size());
            setxkbmap.push_back(words.substr(at, next - at));
        }
        ASSERT_TRUE(run_command(setxkbmap));
        ASSERT_TRUE(unregister_all_global_shortcuts());
        heard.clear();
        std::vector<Heard> expected;
        for (const auto& place : places) {
            auto registered = register_global_shortcut(combo(CTRL_SHIFT, place.code));
            ASSERT_TRUE(registered) << place.code << ": " << (registered ? "" : registered.error());
        }
        for (const auto& place : places) {
            ASSERT_TRUE(user_keys({"key", "ctrl+shift+keycode:" + std::to_string(place.keycode)}));
            expected.push_back({std::string("ctrl+shift+") + place.code, PRESSED, {}});
            expected.push_back({std::string("ctrl+shift+") + place.code, RELEASED, {}});
        }
        EXPECT_TRUE(hear(expected.size()));
        EXPECT_EQ(heard, expected);
    }
}

TEST_F(GlobalShortcutsDesktop, SuperIsTheCommandKey) {
    ASSERT_TRUE(register_global_shortcut(combo({.super = true}, "KeyK")));
    press_and_release("super+k");
    ASSERT_TRUE(hear(2));
    EXPECT_EQ(heard.front(), (Heard{"super+KeyK", PRESSED, {}}));
}

TEST_F(GlobalShortcutsDesktop, UnregisteredAndDuplicateShortcuts) {
    ASSERT_TRUE(register_global_shortcut(combo(CTRL_SHIFT, "Space")));
    auto again = register_global_shortcut(combo(CTRL_SHIFT, "Space"));
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), "Ctrl+Shift+Space is already registered");

    ASSERT_TRUE(unregister_all_global_shortcuts());
    ASSERT_TRUE(register_global_shortcut(combo(CTRL_SHIFT, "KeyE")));
    press_and_release("ctrl+shift+space");
    press_and_release("ctrl+shift+e");
    ASSERT_TRUE(hear(2));
    EXPECT_EQ(heard, (std::vector<Heard>{{"ctrl+shift+KeyE", PRESSED, {}}, {"ctrl+shift+KeyE", RELEASED, {}}}));
}

TEST_F(GlobalShortcutsDesktop, AGrabHeldByAnotherProgramIsTheRegistrationError) {
    GrabHolder holder;
    ASSERT_TRUE(holder.holding());
    auto refused = register_global_shortcut(combo(CTRL_SHIFT, "Space"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Ctrl+Shift+Space is already taken by another program");
    ASSERT_TRUE(register_global_shortcut(combo(CTRL_SHIFT, "KeyE")));

    // Once the other program is gone the combination can be had; the server
    // drops its grab when it sees the connection close.
    holder.stop();
    bool registered = false;
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
         !registered && std::chrono::steady_clock::now() < until;) {
        registered = register_global_shortcut(combo(CTRL_SHIFT, "Space")).has_value();
        if (!registered) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(registered);
    press_and_release("ctrl+shift+space");
    ASSERT_TRUE(hear(2));
    EXPECT_EQ(heard.front(), (Heard{"ctrl+shift+Space", PRESSED, {}}));
}
}  // namespace
