#include <gtest/gtest.h>

#include "engine/injection.h"
#include "fake_platform_fixture.h"

namespace {
class GetSelectedText : public FakePlatformTest {
protected:
    // The focused application answers a copy by putting `selection` on the
    // clipboard; none means it copies nothing.
    static void application_copies(std::optional<std::string> selection) {
        fake_keystrokes_on_chord([selection](Chord chord) {
            if (chord == Chord::copy && selection) fake_pasteboard_hold(selection);
        });
    }
};

TEST_F(GetSelectedText, ReturnsTheSelectionAndPutsTheUsersTextBack) {
    fake_pasteboard_hold("the user's clip");
    application_copies("  selected words\n");

    auto selection = get_selected_text();

    ASSERT_TRUE(selection.has_value());
    EXPECT_EQ(*selection, "  selected words\n");  // not trimmed
    EXPECT_EQ(fake_pasteboard_text(), "the user's clip");
    EXPECT_EQ(fake_call_names(), (std::vector<std::string>{
                                     "system.window",
                                     "pasteboard.read",
                                     "pasteboard.write ",
                                     "keys.down copy",
                                     "keys.up copy",
                                     "pasteboard.read",
                                     "pasteboard.write the user's clip",
                                 }));
    EXPECT_GE(ms_between("keys.down copy", "keys.up copy"), 20);
    auto calls = fake_calls();
    auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(calls[5].at - calls[4].at).count();
    EXPECT_GE(waited, 150);
}

// Ctrl+C interrupts the program in a terminal (and xterm makes Ctrl+Shift+C
// the same interrupt): its selection is read from PRIMARY, with no keystroke.
TEST_F(GetSelectedText, ATerminalIsSentNoKeystrokeAndItsSelectionComesFromPrimary) {
    fake_system_events_front({.window = 4, .identifier = std::string("XTerm"), .name = std::string("xterm")});
    fake_pasteboard_hold("the user's clip");
    for (const auto& [primary, expected] : std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>>{
             {"ls -l", "ls -l"}, {"", std::nullopt}, {std::nullopt, std::nullopt}}) {
        reset_fake_calls();
        fake_pasteboard_hold(primary, Selection::primary);
        auto selection = get_selected_text();
        ASSERT_TRUE(selection.has_value());
        EXPECT_EQ(*selection, expected);
        EXPECT_EQ(fake_call_names(), (std::vector<std::string>{"system.window", "pasteboard.read primary"}));
        EXPECT_EQ(fake_pasteboard_text(), "the user's clip");
    }
}

struct SelectionCase {
    const char* name;
    std::optional<std::string> clipboard_before;
    std::optional<std::string> copied;
    std::optional<std::string> expected;
    std::optional<std::string> clipboard_after;
};

TEST_F(GetSelectedText, AnswersAndClipboardAfterwards) {
    const std::vector<SelectionCase> cases = {
        {"nothing selected", "the user's clip", std::nullopt, std::nullopt, "the user's clip"},
        {"application copies an empty text", "the user's clip", "", std::nullopt, "the user's clip"},
        {"empty clipboard keeps the selection", std::nullopt, "picked", "picked", "picked"},
        {"empty clipboard, nothing selected", std::nullopt, std::nullopt, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake_pasteboard_hold(c.clipboard_before);
        application_copies(c.copied);
        auto selection = get_selected_text();
        ASSERT_TRUE(selection.has_value());
        EXPECT_EQ(*selection, c.expected);
        EXPECT_EQ(fake_pasteboard_text(), c.clipboard_after);
    }
}

TEST_F(GetSelectedText, Failures) {
    fake_pasteboard_hold("the user's clip");
    fake_keystrokes_set_faults(Chord::copy, {.down_fails = true});
    auto no_event = get_selected_text();
    ASSERT_FALSE(no_event.has_value());
    EXPECT_EQ(no_event.error(), "CGEvent: Failed to create copy event");
    EXPECT_EQ(fake_pasteboard_text(), "the user's clip");

    fake_pasteboard_set_faults({.unavailable = true});
    auto no_clipboard = get_selected_text();
    ASSERT_FALSE(no_clipboard.has_value());
    EXPECT_EQ(no_clipboard.error(), "Clipboard not available");
}

TEST_F(GetSelectedText, ReadErrorsCountAsNoText) {
    application_copies("picked");
    fake_pasteboard_set_faults({.read_fails = true});
    auto selection = get_selected_text();
    ASSERT_TRUE(selection.has_value());
    EXPECT_EQ(*selection, std::nullopt);
    // No earlier text was known, so nothing is written back over the copy.
    EXPECT_EQ(calls_starting("pasteboard.write"), std::vector<std::string>{"pasteboard.write "});
}
}  // namespace
