#include "engine/global_shortcuts.h"

#include <gmock/gmock.h>

#include "engine/shortcut_grammar.h"
#include "keys_fixture.h"

using testing::ElementsAreArray;
using testing::IsSupersetOf;

namespace {
KeyCombination combination(const char* text) { return *parse_shortcut(text); }

struct RegisterCase {
    const char* name;
    std::optional<std::string> dictate;
    std::optional<std::string> command;
    std::vector<std::string> refused;  // combinations the service refuses
    std::optional<std::string> dictate_error;
    std::optional<std::string> command_error;
    std::vector<std::string> registered;  // as described by the fake
    std::uint64_t hold_mask;
    std::vector<std::string> lines;  // the whole log, in order
};

class RegisterShortcuts : public KeysTest {};

TEST_F(RegisterShortcuts, OutcomeOfEveryDictateAndCommandForm) {
    const std::string WATCH0 = "[ModHold] Watching for modifier flags: 0x0";
    const RegisterCase cases[] = {
        {"defaults", "ctrl+shift+Space", "ctrl+shift+KeyE", {}, std::nullopt, std::nullopt,
         {"ctrl+shift+Space", "ctrl+shift+KeyE"}, 0,
         {WATCH0, "[Shortcut] Registered dictation: ctrl+shift+Space",
          "[Shortcut] Registered command: ctrl+shift+KeyE"}},
        {"fn dictation", "fn", "ctrl+shift+KeyE", {}, std::nullopt, std::nullopt, {"ctrl+shift+KeyE"}, 0,
         {WATCH0, "[Shortcut] Dictation uses Fn key (CGEventTap, not global-shortcut)",
          "[Shortcut] Registered command: ctrl+shift+KeyE"}},
        {"modifier hold", "hold:ctrl+alt", "ctrl+shift+KeyE", {}, std::nullopt, std::nullopt, {"ctrl+shift+KeyE"},
         0xC0000,
         {WATCH0, "[ModHold] Watching for modifier flags: 0xC0000", "[Shortcut] Modifier-hold configured: ctrl+alt",
          "[Shortcut] Registered command: ctrl+shift+KeyE"}},
        {"hold of nothing", "hold:", "ctrl+shift+KeyE", {}, std::nullopt, std::nullopt, {"ctrl+shift+KeyE"}, 0,
         {WATCH0, "[Shortcut] Registered command: ctrl+shift+KeyE"}},
        {"hold of unknown names", "hold:bogus", "ctrl+shift+KeyE", {}, std::nullopt, std::nullopt,
         {"ctrl+shift+KeyE"}, 0, {WATCH0, "[Shortcut] Registered command: ctrl+shift+KeyE"}},
        // One shortcut that fails leaves the other working.
        {"hold spelled with capitals is a combination", "Hold:ctrl", "ctrl+shift+KeyE", {},
         "Bad dictate shortcut: Unsupported key: Hold:ctrl", std::nullopt, {"ctrl+shift+KeyE"}, 0,
         {WATCH0, "[Shortcut] Registered command: ctrl+shift+KeyE"}},
        {"bad dictate keeps the command", "ctrl+shft+Space", "ctrl+shift+KeyE", {},
         "Bad dictate shortcut: Unknown modifier: shft", std::nullopt, {"ctrl+shift+KeyE"}, 0,
         {WATCH0, "[Shortcut] Registered command: ctrl+shift+KeyE"}},
        {"refused dictate keeps the command", "ctrl+shift+Space", "ctrl+shift+KeyE", {"ctrl+shift+Space"},
         "Register dictate failed: taken by someone", std::nullopt, {"ctrl+shift+KeyE"}, 0,
         {WATCH0, "[Shortcut] Registered command: ctrl+shift+KeyE"}},
        {"bad command keeps dictation", "ctrl+shift+Space", "fn", {}, std::nullopt,
         "Bad command shortcut: Unsupported key: fn", {"ctrl+shift+Space"}, 0,
         {WATCH0, "[Shortcut] Registered dictation: ctrl+shift+Space"}},
        {"refused command keeps dictation", "ctrl+shift+Space", "ctrl+shift+KeyE", {"ctrl+shift+KeyE"}, std::nullopt,
         "Register command failed: taken by someone", {"ctrl+shift+Space"}, 0,
         {WATCH0, "[Shortcut] Registered dictation: ctrl+shift+Space"}},
        {"both refused", "ctrl+shift+Space", "ctrl+shift+KeyE", {"ctrl+shift+Space", "ctrl+shift+KeyE"},
         "Register dictate failed: taken by someone", "Register command failed: taken by someone", {}, 0, {WATCH0}},
        {"equal strings register once", "ctrl+shift+Space", "ctrl+shift+Space", {}, std::nullopt, std::nullopt,
         {"ctrl+shift+Space"}, 0, {WATCH0, "[Shortcut] Registered dictation: ctrl+shift+Space"}},
        {"equal strings, dictate refused: the command is not tried again", "ctrl+shift+Space", "ctrl+shift+Space",
         {"ctrl+shift+Space"}, "Register dictate failed: taken by someone", std::nullopt, {}, 0, {WATCH0}},
        {"empty dictate", "", "ctrl+shift+KeyE", {}, std::nullopt, std::nullopt, {"ctrl+shift+KeyE"}, 0,
         {WATCH0, "[Shortcut] Registered command: ctrl+shift+KeyE"}},
        {"absent command", "ctrl+alt+KeyD", std::nullopt, {}, std::nullopt, std::nullopt, {"alt+ctrl+KeyD"}, 0,
         {WATCH0, "[Shortcut] Registered dictation: ctrl+alt+KeyD"}},
        {"empty dictate, hold-looking command is a combination", "", "hold:ctrl", {}, std::nullopt,
         "Bad command shortcut: Unsupported key: hold:ctrl", {}, 0, {WATCH0}},
        {"a key alone", "Space", "", {}, std::nullopt, std::nullopt, {"Space"}, 0,
         {WATCH0, "[Shortcut] Registered dictation: Space"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset_fake_calls();
        fake_global_shortcuts_reset();
        for (const auto& refused : c.refused) fake_global_shortcuts_refuse(combination(refused.c_str()), "taken by someone");
        // A hold left over from before is cleared by every registration.
        MODHOLD_FLAGS = 0x40000;
        DICTATE_SHORTCUT.set(c.dictate);
        COMMAND_SHORTCUT.set(c.command);

        auto result = register_shortcuts(handle);

        EXPECT_EQ(result.dictate_error, c.dictate_error);
        EXPECT_EQ(result.command_error, c.command_error);
        EXPECT_EQ(static_cast<bool>(result), !c.dictate_error && !c.command_error);
        if (!result) {
            EXPECT_EQ(result.error(), c.dictate_error ? *c.dictate_error : *c.command_error) << "the first failure";
        }
        std::vector<std::string> registered;
        for (auto& shortcut : fake_registered_shortcuts()) registered.push_back(describe_combination(shortcut));
        EXPECT_THAT(registered, ElementsAreArray(c.registered));
        EXPECT_EQ(MODHOLD_FLAGS.load(), c.hold_mask);
        EXPECT_THAT(log_lines(), ElementsAreArray(c.lines));
        EXPECT_EQ(shortcut_calls().front(), "shortcuts.unregister_all");
    }
}

TEST_F(RegisterShortcuts, ReplacesEarlierRegistrationsAndIgnoresAFailedUnregister) {
    DICTATE_SHORTCUT.set("ctrl+shift+Space");
    COMMAND_SHORTCUT.set("ctrl+shift+KeyE");
    ASSERT_TRUE(register_shortcuts(handle));
    DICTATE_SHORTCUT.set("alt+KeyD");
    ASSERT_TRUE(register_shortcuts(handle));
    std::vector<std::string> registered;
    for (auto& shortcut : fake_registered_shortcuts()) registered.push_back(describe_combination(shortcut));
    EXPECT_THAT(registered, ElementsAreArray({"alt+KeyD", "ctrl+shift+KeyE"}));

    fake_global_shortcuts_reset();
    fake_global_shortcuts_unregister_fails(true);
    EXPECT_TRUE(register_shortcuts(handle));
    EXPECT_THAT(shortcut_calls(), IsSupersetOf({"shortcuts.unregister_all failed", "shortcuts.register alt+KeyD"}));
}
// A hold being held when the watch is reset would never see its release:
// the owner is told, so the recording it started is dropped.
TEST_F(RegisterShortcuts, AHeldHoldIsWithdrawnFromTheOwner) {
    DICTATE_SHORTCUT.set("hold:ctrl+alt");
    COMMAND_SHORTCUT.set("ctrl+shift+KeyE");
    ASSERT_TRUE(register_shortcuts(handle));
    EXPECT_THAT(dictation_inputs(), testing::IsEmpty()) << "no hold was held";

    MODHOLD_ACTIVE = true;
    ASSERT_TRUE(register_shortcuts(handle));
    EXPECT_FALSE(MODHOLD_ACTIVE.load());
    EXPECT_THAT(dictation_inputs(), ElementsAreArray({"withdrawn modifier_hold"}));
    ASSERT_TRUE(handle_given_to("withdrawn modifier_hold"));
    EXPECT_EQ(handle_given_to("withdrawn modifier_hold")->app, app);

    ASSERT_TRUE(register_shortcuts(handle));
    EXPECT_EQ(dictation_inputs().size(), 1u) << "withdrawn once";
}

// The same for the dictate combination: registering anew takes its grab, and
// so the release of keys held down, away.
TEST_F(RegisterShortcuts, AHeldDictateCombinationIsWithdrawnFromTheOwnerOnce) {
    struct Fire {
        const char* keys;
        ShortcutState state;
    };
    struct Case {
        const char* name;
        const char* recording_mode;
        std::vector<Fire> before;
        std::vector<std::string> withdrawn;  // what registering anew hands the owner
    };
    constexpr auto PRESS = ShortcutState::pressed;
    constexpr auto RELEASE = ShortcutState::released;
    const Case cases[] = {
        {"nothing pressed", "push_to_talk", {}, {}},
        {"held", "push_to_talk", {{"ctrl+shift+Space", PRESS}}, {"withdrawn push_to_talk"}},
        {"held and repeated", "push_to_talk", {{"ctrl+shift+Space", PRESS}, {"ctrl+shift+Space", PRESS}},
         {"withdrawn push_to_talk"}},
        {"let go", "push_to_talk", {{"ctrl+shift+Space", PRESS}, {"ctrl+shift+Space", RELEASE}}, {}},
        {"held again after a release", "push_to_talk",
         {{"ctrl+shift+Space", PRESS}, {"ctrl+shift+Space", RELEASE}, {"ctrl+shift+Space", PRESS}},
         {"withdrawn push_to_talk"}},
        // The owner drops only a recording its push-to-talk press started.
        {"held in toggle mode", "toggle", {{"ctrl+shift+Space", PRESS}}, {"withdrawn push_to_talk"}},
        {"the command combination held", "push_to_talk", {{"ctrl+shift+KeyE", PRESS}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        use_recording_mode(c.recording_mode);
        DICTATE_SHORTCUT.set("ctrl+shift+Space");
        COMMAND_SHORTCUT.set("ctrl+shift+KeyE");
        ASSERT_TRUE(install_global_shortcut_service(
            [this](const KeyCombination& fired, ShortcutState state) { global_shortcut_handler(handle, fired, state); }));
        ASSERT_TRUE(register_shortcuts(handle));
        for (const auto& fire : c.before) ASSERT_TRUE(fake_global_shortcuts_fire(combination(fire.keys), fire.state));
        forget_dictation_inputs();

        DICTATE_SHORTCUT.set("ctrl+shift+KeyD");
        ASSERT_TRUE(register_shortcuts(handle));
        EXPECT_THAT(dictation_inputs(), ElementsAreArray(c.withdrawn));
        if (!c.withdrawn.empty()) {
            ASSERT_TRUE(handle_given_to("withdrawn push_to_talk"));
            EXPECT_EQ(handle_given_to("withdrawn push_to_talk")->app, app);
        }

        // The new keys are the dictate keys at once; the next registration finds nothing held.
        forget_dictation_inputs();
        ASSERT_TRUE(fake_global_shortcuts_fire(combination("ctrl+shift+KeyD"), PRESS));
        ASSERT_TRUE(fake_global_shortcuts_fire(combination("ctrl+shift+KeyD"), RELEASE));
        ASSERT_TRUE(register_shortcuts(handle));
        if (std::string_view(c.recording_mode) == "toggle") {
            EXPECT_THAT(dictation_inputs(), ElementsAreArray({"press toggle"}));
        } else {
            EXPECT_THAT(dictation_inputs(), ElementsAreArray({"press push_to_talk", "release push_to_talk"}));
        }
    }
}
}  // namespace
