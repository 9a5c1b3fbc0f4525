#include <gmock/gmock.h>

#include "engine/global_shortcuts.h"
#include "engine/shortcut_grammar.h"
#include "keys_fixture.h"

using testing::ElementsAreArray;
using testing::IsEmpty;

namespace {
enum class Fired { dictate, command, other };

struct HandlerCase {
    const char* name;
    const char* recording_mode;
    Fired fired;
    ShortcutState state;
    std::vector<std::string> inputs;
};

constexpr auto PRESS = ShortcutState::pressed;
constexpr auto RELEASE = ShortcutState::released;

class ShortcutHandler : public KeysTest {};

// The handler only names the trigger; what a press or release means in the
// dictation's state is the owner's business (and its lines are the owner's).
TEST_F(ShortcutHandler, HandsTheOwnerTheInputThatTheModeCallsFor) {
    const HandlerCase cases[] = {
        {"push-to-talk press", "push_to_talk", Fired::dictate, PRESS, {"press push_to_talk"}},
        {"push-to-talk release", "push_to_talk", Fired::dictate, RELEASE, {"release push_to_talk"}},
        {"unknown mode is push-to-talk", "Toggle", Fired::dictate, PRESS, {"press push_to_talk"}},
        {"unknown mode releases too", "Toggle", Fired::dictate, RELEASE, {"release push_to_talk"}},
        {"toggle press", "toggle", Fired::dictate, PRESS, {"press toggle"}},
        // A toggle's keys are let go right after the press that started it: a
        // release there would end that recording at once. One begun in
        // push-to-talk mode before the switch ends at the next press.
        {"a release in toggle mode is nothing", "toggle", Fired::dictate, RELEASE, {}},
        {"command press", "push_to_talk", Fired::command, PRESS, {"command press"}},
        {"command press in toggle mode", "toggle", Fired::command, PRESS, {"command press"}},
        {"command release is nothing", "push_to_talk", Fired::command, RELEASE, {}},
        {"neither shortcut", "push_to_talk", Fired::other, PRESS, {}},
    };
    DICTATE_SHORTCUT.set("ctrl+shift+Space");
    COMMAND_SHORTCUT.set("ctrl+shift+KeyE");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        forget_dictation_inputs();
        use_recording_mode(c.recording_mode);
        const char* fired = c.fired == Fired::dictate ? "ctrl+shift+Space"
                            : c.fired == Fired::command ? "ctrl+shift+KeyE"
                                                        : "alt+KeyX";

        global_shortcut_handler(handle, *parse_shortcut(fired), c.state);

        EXPECT_THAT(dictation_inputs(), ElementsAreArray(c.inputs));
        EXPECT_THAT(log_lines(), IsEmpty());
    }
}

TEST_F(ShortcutHandler, InputsCarryTheHandlersApplicationHandle) {
    DICTATE_SHORTCUT.set("ctrl+shift+Space");
    COMMAND_SHORTCUT.set("ctrl+shift+KeyE");
    global_shortcut_handler(handle, *parse_shortcut("ctrl+shift+Space"), PRESS);
    global_shortcut_handler(handle, *parse_shortcut("ctrl+shift+KeyE"), PRESS);
    ASSERT_TRUE(handle_given_to("press push_to_talk"));
    EXPECT_EQ(handle_given_to("press push_to_talk")->app, app);
    ASSERT_TRUE(handle_given_to("command press"));
    EXPECT_EQ(handle_given_to("command press")->app, app);
}

TEST_F(ShortcutHandler, MatchesParsedStringsAndDictateWinsOverAnEqualCommand) {
    struct Case {
        const char* name;
        std::optional<std::string> dictate, command;
        const char* fired;
        std::vector<std::string> inputs;
    };
    const Case cases[] = {
        {"stored with capitals", "Ctrl+Shift+Space", "ctrl+shift+KeyE", "ctrl+shift+Space", {"press push_to_talk"}},
        {"equal strings act as dictation", "ctrl+shift+KeyE", "ctrl+shift+KeyE", "ctrl+shift+KeyE",
         {"press push_to_talk"}},
        {"unparsable dictate matches nothing", "ctrl+shift+space", "ctrl+shift+KeyE", "ctrl+shift+Space", {}},
        {"absent dictate", std::nullopt, "ctrl+shift+KeyE", "ctrl+shift+KeyE", {"command press"}},
        {"fn dictate leaves the command", "fn", "ctrl+shift+KeyE", "ctrl+shift+KeyE", {"command press"}},
        {"a hold is no combination", "hold:ctrl+shift", "", "ctrl+shift+Space", {}},
    };
    use_recording_mode("push_to_talk");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        forget_dictation_inputs();
        DICTATE_SHORTCUT.set(c.dictate);
        COMMAND_SHORTCUT.set(c.command);
        global_shortcut_handler(handle, *parse_shortcut(c.fired), PRESS);
        EXPECT_THAT(dictation_inputs(), ElementsAreArray(c.inputs));
    }
}

// Through the fake service: what start-up installs reaches the handler, and
// only registered combinations fire.
TEST_F(ShortcutHandler, RegisteredShortcutsReachTheHandlerThroughTheService) {
    ASSERT_TRUE(install_global_shortcut_service(
        [this](const KeyCombination& fired, ShortcutState state) { global_shortcut_handler(handle, fired, state); }));
    DICTATE_SHORTCUT.set("ctrl+shift+Space");
    COMMAND_SHORTCUT.set("ctrl+shift+KeyE");
    ASSERT_TRUE(register_shortcuts(handle));

    EXPECT_TRUE(fake_global_shortcuts_fire(*parse_shortcut("ctrl+shift+Space"), PRESS));
    EXPECT_TRUE(fake_global_shortcuts_fire(*parse_shortcut("ctrl+shift+Space"), RELEASE));
    EXPECT_FALSE(fake_global_shortcuts_fire(*parse_shortcut("ctrl+Space"), PRESS));
    EXPECT_TRUE(fake_global_shortcuts_fire(*parse_shortcut("ctrl+shift+KeyE"), PRESS));
    EXPECT_THAT(dictation_inputs(), ElementsAreArray({"press push_to_talk", "release push_to_talk", "command press"}));
}
}  // namespace
