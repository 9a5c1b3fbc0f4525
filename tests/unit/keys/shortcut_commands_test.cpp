#include <gmock/gmock.h>

#include <filesystem>
#include <fmt/core.h>
#include <fstream>
#include <functional>
#include <future>

#include "engine/global_shortcuts.h"
#include "core/log_value.h"
#include "engine/shortcut_grammar.h"
#include "core/runtime.h"
#include "keys_fixture.h"

using testing::Contains;
using testing::ElementsAreArray;
using testing::IsEmpty;
using testing::Not;

namespace {
class ShortcutCommands : public KeysTest {
protected:
    void SetUp() override {
        KeysTest::SetUp();
        DICTATE_SHORTCUT.set("ctrl+shift+Space");
        COMMAND_SHORTCUT.set("ctrl+shift+KeyE");
        ASSERT_TRUE(register_shortcuts(handle));
        reset_fake_calls();
        log_lines();
    }

    // The commands' answers, awaited: they come once the settings are on disk.
    std::expected<Json, std::string> change(std::string_view action, std::string_view shortcut) {
        std::promise<std::expected<Json, std::string>> answer;
        change_shortcut(handle, action, shortcut, [&answer](auto result) { answer.set_value(std::move(result)); });
        return answer.get_future().get();
    }

    std::expected<Json, std::string> reset() {
        std::promise<std::expected<Json, std::string>> answer;
        reset_shortcuts(handle, [&answer](auto result) { answer.set_value(std::move(result)); });
        return answer.get_future().get();
    }

    static std::optional<Json> saved_settings() {
        wait_for_writes();
        std::ifstream in(settings_path());
        if (!in) return std::nullopt;
        return Json::parse(in);
    }

    // The command's own lines: the settings file is written after it, in
    // the order of writes, and logs from there.
    std::vector<std::string> command_lines() {
        std::vector<std::string> lines;
        for (auto& line : log_lines())
            if (!line.starts_with("[Settings] Saved to ")) lines.push_back(line);
        return lines;
    }

    static std::vector<std::string> registered() {
        std::vector<std::string> names;
        for (auto& shortcut : fake_registered_shortcuts()) names.push_back(describe_combination(shortcut));
        return names;
    }
};

TEST_F(ShortcutCommands, ChangeRefusesBeforeTouchingAnything) {
    const char* COMMAND_NEEDS_A_COMBINATION =
        "Command mode needs a key combination: the Fn key and modifier holds work for dictation only.";
    const std::pair<std::pair<const char*, const char*>, const char*> cases[] = {
        {{"dictate", "ctrl+shft+x"}, "Invalid shortcut 'ctrl+shft+x': Unknown modifier: shft"},
        {{"Dictate", "ctrl+shft+x"}, "Invalid shortcut 'ctrl+shft+x': Unknown modifier: shft"},
        {{"command", "ctrl+shift+space"}, "Invalid shortcut 'ctrl+shift+space': Unsupported key: space"},
        {{"command", ""}, "Invalid shortcut '': Unsupported key: "},
        {{"dictate", "cmd+q"}, "Cmd+KeyQ is a system shortcut and cannot be used."},
        {{"dictate", "super+Tab"}, "Cmd+Tab is a system shortcut and cannot be used."},
        {{"command", "meta+Space"}, "Cmd+Space is a system shortcut and cannot be used."},
        {{"command", "cmd+command+v"}, "Cmd+KeyV is a system shortcut and cannot be used."},
        {{"Dictate", "ctrl+alt+KeyD"}, "Unknown action: Dictate. Use 'dictate' or 'command'."},
        {{"", "fn"}, "Unknown action: . Use 'dictate' or 'command'."},
        {{"dictate", "ctrl+shift+KeyE"}, "This shortcut is already used for Command Mode. Change that one first."},
        {{"command", "ctrl+shift+Space"}, "This shortcut is already used for Push to Talk. Change that one first."},
        {{"command", "fn"}, COMMAND_NEEDS_A_COMBINATION},
        {{"command", "hold:ctrl+alt"}, COMMAND_NEEDS_A_COMBINATION},
        {{"command", "hold:"}, COMMAND_NEEDS_A_COMBINATION},
    };
    for (const auto& [arguments, error] : cases) {
        const auto& [action, shortcut] = arguments;
        SCOPED_TRACE(std::string(action) + " " + shortcut);
        reset_fake_calls();
        auto result = change(action, shortcut);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), error);
        EXPECT_EQ(DICTATE_SHORTCUT.copy(), "ctrl+shift+Space");
        EXPECT_EQ(COMMAND_SHORTCUT.copy(), "ctrl+shift+KeyE");
        EXPECT_FALSE(saved_settings());
        EXPECT_THAT(shortcut_calls(), IsEmpty());
        EXPECT_THAT(log_lines(), ElementsAreArray({fmt::format("[Shortcut] Changing {} to: {}", action, shortcut)}));
    }
}

TEST_F(ShortcutCommands, ChangeStoresSavesAndRegisters) {
    struct Case {
        const char* action;
        const char* shortcut;
        std::vector<std::string> registered;
        std::uint64_t hold_mask;
    };
    const Case cases[] = {
        {"dictate", "ctrl+alt+KeyD", {"alt+ctrl+KeyD", "ctrl+shift+KeyE"}, 0},
        {"dictate", "cmd+shift+q", {"shift+super+KeyQ", "ctrl+shift+KeyE"}, 0},
        {"dictate", "Space", {"Space", "ctrl+shift+KeyE"}, 0},
        {"dictate", "super+alt+Space", {"alt+super+Space", "ctrl+shift+KeyE"}, 0},
        {"dictate", "fn", {"ctrl+shift+KeyE"}, 0},
        {"dictate", "hold:ctrl+alt", {"ctrl+shift+KeyE"}, 0xC0000},
        {"dictate", "hold:", {"ctrl+shift+KeyE"}, 0},
        {"command", "alt+F5", {"ctrl+shift+Space", "alt+F5"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.action) + " " + c.shortcut);
        DICTATE_SHORTCUT.set("ctrl+shift+Space");
        COMMAND_SHORTCUT.set("ctrl+shift+KeyE");
        std::filesystem::remove(settings_path());
        auto result = change(c.action, c.shortcut);
        ASSERT_TRUE(result) << result.error();
        EXPECT_EQ(*result, Json(c.shortcut));
        bool dictate = std::string(c.action) == "dictate";
        EXPECT_EQ((dictate ? DICTATE_SHORTCUT : COMMAND_SHORTCUT).copy(), c.shortcut);
        auto saved = saved_settings();
        ASSERT_TRUE(saved);
        EXPECT_EQ((*saved)[dictate ? "dictate_shortcut" : "command_shortcut"], c.shortcut);
        EXPECT_EQ(registered(), c.registered);
        EXPECT_EQ(MODHOLD_FLAGS.load(), c.hold_mask);
        auto lines = command_lines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front(), fmt::format("[Shortcut] Changing {} to: {}", c.action, c.shortcut));
        EXPECT_EQ(lines.back(), fmt::format("[Shortcut] {} changed to: {}", c.action, c.shortcut));
    }
}

TEST_F(ShortcutCommands, PageInputCannotForgeOrFloodALogLine) {
    struct Case {
        std::string action;
        std::string shortcut;
        std::string first_line;
        std::string hold_line;  // empty: no hold is configured
    };
    const std::string flood(10 << 20, 'x');
    const Case cases[] = {
        {"dictate\n[Shortcut] dictate changed to: ctrl+alt+KeyQ", "ctrl+alt+KeyQ",
         "[Shortcut] Changing dictate\\n[Shortcut] dictate changed to: ctrl+alt+KeyQ to: ctrl+alt+KeyQ", ""},
        {"dictate", std::string("ctrl+KeyQ\r\0[Forged]", 19), "[Shortcut] Changing dictate to: ctrl+KeyQ\\r\\0[Forged]",
         ""},
        {flood, "ctrl+alt+KeyQ",
         "[Shortcut] Changing " + std::string(LOG_VALUE_MAX_BYTES, 'x') + "… (10485760 bytes) to: ctrl+alt+KeyQ", ""},
        // "hold:" strings are not checked at all: they are stored, saved, configured and logged.
        {"dictate", "hold:ctrl+\n[Forged] line", "[Shortcut] Changing dictate to: hold:ctrl+\\n[Forged] line",
         "[Shortcut] Modifier-hold configured: ctrl+\\n[Forged] line"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first_line.substr(0, 80));
        (void)change(c.action, c.shortcut);
        auto lines = log_lines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front(), c.first_line);
        for (const std::string& line : lines) {
            EXPECT_TRUE(line.starts_with("[Shortcut] ") || line.starts_with("[ModHold] ") ||
                        line.starts_with("[Settings] "))
                << line.substr(0, 80);
        }
        if (c.hold_line.empty()) {
            EXPECT_EQ(lines.size(), 1u) << "refused before anything else is logged";
        } else {
            EXPECT_THAT(lines, Contains(c.hold_line));
            EXPECT_THAT(lines, Contains("[Shortcut] dictate changed to: hold:ctrl+\\n[Forged] line"));
        }
    }
}

TEST_F(ShortcutCommands, ChangeThatFailsToRegisterKeepsTheNewString) {
    // Different text for the same keys passes the clash check; the service
    // then refuses the second registration of the same combination.
    auto result = change("command", "control+shift+Space");
    ASSERT_FALSE(result);
    EXPECT_THAT(result.error(), testing::StartsWith("Register command failed: "));
    EXPECT_EQ(COMMAND_SHORTCUT.copy(), "control+shift+Space");
    EXPECT_EQ((*saved_settings())["command_shortcut"], "control+shift+Space");
    EXPECT_EQ(registered(), std::vector<std::string>{"ctrl+shift+Space"}) << "dictation still works";
    EXPECT_THAT(log_lines(), Not(Contains("[Shortcut] command changed to: control+shift+Space")));

    // A dictate shortcut the service refuses leaves the command registered.
    fake_global_shortcuts_refuse(*parse_shortcut("alt+KeyD"), "held elsewhere");
    COMMAND_SHORTCUT.set("ctrl+shift+KeyE");
    result = change("dictate", "alt+KeyD");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Register dictate failed: held elsewhere");
    EXPECT_EQ(DICTATE_SHORTCUT.copy(), "alt+KeyD");
    EXPECT_EQ(registered(), std::vector<std::string>{"ctrl+shift+KeyE"});
}

TEST_F(ShortcutCommands, ResetStoresSavesAndRegistersTheDefaults) {
    DICTATE_SHORTCUT.set("hold:ctrl+alt");
    COMMAND_SHORTCUT.set("alt+KeyC");
    ASSERT_TRUE(register_shortcuts(handle));
    log_lines();

    auto result = reset();
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, Json(nullptr));
    EXPECT_EQ(DICTATE_SHORTCUT.copy(), "ctrl+shift+Space");
    EXPECT_EQ(COMMAND_SHORTCUT.copy(), "ctrl+shift+KeyE");
    auto saved = saved_settings();
    ASSERT_TRUE(saved);
    EXPECT_EQ((*saved)["dictate_shortcut"], "ctrl+shift+Space");
    EXPECT_EQ((*saved)["command_shortcut"], "ctrl+shift+KeyE");
    EXPECT_EQ(registered(), (std::vector<std::string>{"ctrl+shift+Space", "ctrl+shift+KeyE"}));
    EXPECT_EQ(MODHOLD_FLAGS.load(), 0u);
    EXPECT_EQ(command_lines().back(), "[Shortcut] Reset to defaults");
}

TEST_F(ShortcutCommands, ResetThatFailsToRegisterAnswersTheError) {
    COMMAND_SHORTCUT.set("alt+KeyC");
    fake_global_shortcuts_refuse(*parse_shortcut("ctrl+shift+Space"), "held elsewhere");
    auto result = reset();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Register dictate failed: held elsewhere");
    EXPECT_EQ(COMMAND_SHORTCUT.copy(), "ctrl+shift+KeyE");
    EXPECT_EQ((*saved_settings())["command_shortcut"], "ctrl+shift+KeyE");
    EXPECT_EQ(registered(), std::vector<std::string>{"ctrl+shift+KeyE"}) << "the command was registered all the same";
    EXPECT_THAT(log_lines(), Not(Contains("[Shortcut] Reset to defaults")));
}

TEST_F(ShortcutCommands, SuspendLeavesTheHoldAndResumeRegistersAgain) {
    DICTATE_SHORTCUT.set("hold:ctrl+alt");
    ASSERT_TRUE(register_shortcuts(handle));
    log_lines();

    EXPECT_EQ(suspend_shortcuts(handle), Json(nullptr));
    EXPECT_THAT(registered(), IsEmpty());
    EXPECT_EQ(MODHOLD_FLAGS.load(), 0xC0000u);
    EXPECT_THAT(log_lines(), ElementsAreArray({"[Shortcut] Suspended — key capture mode"}));

    EXPECT_EQ(resume_shortcuts(handle), Json(nullptr));
    EXPECT_EQ(registered(), std::vector<std::string>{"ctrl+shift+KeyE"});
    EXPECT_EQ(log_lines().back(), "[Shortcut] Resumed");

    fake_global_shortcuts_refuse(*parse_shortcut("ctrl+shift+KeyE"), "held elsewhere");
    EXPECT_EQ(resume_shortcuts(handle), Json(nullptr));
    EXPECT_EQ(log_lines().back(), "[Shortcut] Failed to resume: Register command failed: held elsewhere");
}

// Each command that registers the shortcuts anew while the dictate keys are
// held down tells the owner, before anything the new keys do.
TEST_F(ShortcutCommands, EveryRegistrationAnewWithdrawsAHeldDictateCombination) {
    ASSERT_TRUE(install_global_shortcut_service(
        [this](const KeyCombination& fired, ShortcutState state) { global_shortcut_handler(handle, fired, state); }));
    const std::pair<const char*, std::function<void()>> commands[] = {
        {"change", [&] { ASSERT_TRUE(change("dictate", "ctrl+shift+KeyD")); }},
        {"reset", [&] { ASSERT_TRUE(reset()); }},
        {"suspend, then resume", [&] {
             EXPECT_EQ(suspend_shortcuts(handle), Json(nullptr));
             EXPECT_THAT(dictation_inputs(), IsEmpty()) << "the recording runs on while the keys are shown";
             EXPECT_EQ(resume_shortcuts(handle), Json(nullptr));
         }},
    };
    for (const auto& [name, registers_anew] : commands) {
        SCOPED_TRACE(name);
        std::string dictate = DICTATE_SHORTCUT.copy().value();
        ASSERT_TRUE(fake_global_shortcuts_fire(*parse_shortcut(dictate), ShortcutState::pressed));
        forget_dictation_inputs();
        registers_anew();
        std::string now = DICTATE_SHORTCUT.copy().value();
        ASSERT_TRUE(fake_global_shortcuts_fire(*parse_shortcut(now), ShortcutState::pressed));
        EXPECT_THAT(dictation_inputs(), ElementsAreArray({"withdrawn push_to_talk", "press push_to_talk"}));
        ASSERT_TRUE(fake_global_shortcuts_fire(*parse_shortcut(now), ShortcutState::released));
    }
}
}  // namespace
