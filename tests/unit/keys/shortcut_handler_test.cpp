#include <gmock/gmock.h>

#include "engine/global_shortcuts.h"
#include "engine/shortcut_grammar.h"
#include "keys_fixture.h"

using testing::ElementsAreArray;

namespace {
enum class Fired { dictate, command, other };

struct HandlerCase {
    const char* name;
    const char* recording_mode;
    bool command_mode, recording, processing;
    Fired fired;
    ShortcutState state;
    std::vector<std::string> tasks;
    std::vector<std::string> lines;
};

constexpr auto PRESS = ShortcutState::pressed;
constexpr auto RELEASE = ShortcutState::released;

class ShortcutHandler : public KeysTest {};

TEST_F(ShortcutHandler, StartsTheTaskThatTheModeAndFlagsCallFor) {
    const HandlerCase cases[] = {
        {"ptt press", "push_to_talk", false, false, false, Fired::dictate, PRESS, {"ptt_start_task"},
         {"[PTT] Hold — start recording"}},
        {"ptt press while recording", "push_to_talk", false, true, false, Fired::dictate, PRESS, {}, {}},
        {"ptt press while processing", "push_to_talk", false, false, true, Fired::dictate, PRESS, {}, {}},
        {"ptt release while recording", "push_to_talk", false, true, false, Fired::dictate, RELEASE,
         {"ptt_stop_task"}, {"[PTT] Release — stop + transcribe + inject"}},
        {"ptt release when idle", "push_to_talk", false, false, false, Fired::dictate, RELEASE, {}, {}},
        {"ptt release while processing only", "push_to_talk", false, false, true, Fired::dictate, RELEASE, {}, {}},
        {"unknown mode is push-to-talk", "Toggle", false, false, false, Fired::dictate, PRESS, {"ptt_start_task"},
         {"[PTT] Hold — start recording"}},
        {"dictate press in command mode", "push_to_talk", true, false, false, Fired::dictate, PRESS, {}, {}},
        {"dictate release in command mode", "push_to_talk", true, true, false, Fired::dictate, RELEASE, {}, {}},
        {"toggle press when idle", "toggle", false, false, false, Fired::dictate, PRESS, {"toggle_start_task"},
         {"[Toggle] Press — start recording"}},
        {"toggle press while recording", "toggle", false, true, false, Fired::dictate, PRESS, {"toggle_stop_task"},
         {"[Toggle] Press — stop + transcribe + inject"}},
        {"toggle press while processing", "toggle", false, true, true, Fired::dictate, PRESS, {}, {}},
        {"toggle release while recording", "toggle", false, true, false, Fired::dictate, RELEASE, {}, {}},
        {"toggle press in command mode", "toggle", true, false, false, Fired::dictate, PRESS, {}, {}},
        {"command press", "push_to_talk", false, false, false, Fired::command, PRESS, {"command_mode_start_task"}, {}},
        {"command press while recording", "push_to_talk", false, true, false, Fired::command, PRESS,
         {"command_mode_start_task"}, {}},
        {"command press in command mode", "toggle", true, true, false, Fired::command, PRESS,
         {"command_mode_stop_task"}, {}},
        {"command release", "push_to_talk", true, true, false, Fired::command, RELEASE, {}, {}},
        {"neither shortcut", "push_to_talk", false, false, false, Fired::other, PRESS, {}, {}},
    };
    DICTATE_SHORTCUT.set("ctrl+shift+Space");
    COMMAND_SHORTCUT.set("ctrl+shift+KeyE");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset_fake_calls();
        forget_started_tasks();
        use_recording_mode(c.recording_mode);
        COMMAND_MODE = c.command_mode;
        RECORDING = c.recording;
        PROCESSING = c.processing;
        const char* fired = c.fired == Fired::dictate ? "ctrl+shift+Space"
                            : c.fired == Fired::command ? "ctrl+shift+KeyE"
                                                        : "alt+KeyX";

        global_shortcut_handler(handle, *parse_shortcut(fired), c.state);

        EXPECT_THAT(started_tasks(c.tasks.size()), ElementsAreArray(c.tasks));
        EXPECT_THAT(log_lines(), ElementsAreArray(c.lines));
        // The handler only reads the flags.
        EXPECT_EQ(RECORDING.load(), c.recording);
        EXPECT_EQ(COMMAND_MODE.load(), c.command_mode);
    }
}

TEST_F(ShortcutHandler, TaskGetsTheHandlersApplicationHandle) {
    DICTATE_SHORTCUT.set("ctrl+shift+Space");
    global_shortcut_handler(handle, *parse_shortcut("ctrl+shift+Space"), PRESS);
    ASSERT_TRUE(wait_for_started_tasks(1));
    EXPECT_EQ(handle_given_to("ptt_start_task")->app, app);
}

TEST_F(ShortcutHandler, MatchesParsedStringsAndDictateWinsOverAnEqualCommand) {
    struct Case {
        const char* name;
        std::optional<std::string> dictate, command;
        const char* fired;
        std::vector<std::string> tasks;
    };
    const Case cases[] = {
        {"stored with capitals", "Ctrl+Shift+Space", "ctrl+shift+KeyE", "ctrl+shift+Space", {"ptt_start_task"}},
        {"equal strings act as dictation", "ctrl+shift+KeyE", "ctrl+shift+KeyE", "ctrl+shift+KeyE",
         {"ptt_start_task"}},
        {"unparsable dictate matches nothing", "ctrl+shift+space", "ctrl+shift+KeyE", "ctrl+shift+Space", {}},
        {"absent dictate", std::nullopt, "ctrl+shift+KeyE", "ctrl+shift+KeyE", {"command_mode_start_task"}},
        {"fn dictate leaves the command", "fn", "ctrl+shift+KeyE", "ctrl+shift+KeyE", {"command_mode_start_task"}},
        {"a hold is no combination", "hold:ctrl+shift", "", "ctrl+shift+Space", {}},
    };
    use_recording_mode("push_to_talk");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset_fake_calls();
        forget_started_tasks();
        DICTATE_SHORTCUT.set(c.dictate);
        COMMAND_SHORTCUT.set(c.command);
        global_shortcut_handler(handle, *parse_shortcut(c.fired), PRESS);
        EXPECT_THAT(started_tasks(c.tasks.size()), ElementsAreArray(c.tasks));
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
    RECORDING = true;
    EXPECT_TRUE(fake_global_shortcuts_fire(*parse_shortcut("ctrl+shift+Space"), RELEASE));
    EXPECT_FALSE(fake_global_shortcuts_fire(*parse_shortcut("ctrl+Space"), PRESS));
    EXPECT_THAT(started_tasks(2), ElementsAreArray({"ptt_start_task", "ptt_stop_task"}));
}
}  // namespace
