#include <gtest/gtest.h>

#include <memory>
#include <thread>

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
}

// How front applications answer the copy keystrokes, one reaction per
// keystroke; the copied text is read as soon as it is there.
TEST_F(GetSelectedText, WaitsForALateCopyAndCopiesOnceMoreWhenTheFirstBroughtNothing) {
    enum class Reaction { copies_at_once, copies_250_ms_later, empties_the_clipboard, ignores };
    struct Case {
        const char* name;
        std::vector<Reaction> reactions;
        std::optional<std::string> expected;
        std::size_t copies;
    };
    using enum Reaction;
    const Case cases[] = {
        {"answers at once", {copies_at_once, copies_at_once}, "picked", 1},
        {"answers late", {copies_250_ms_later, copies_at_once}, "picked", 1},
        {"empties the clipboard, then answers the second copy", {empties_the_clipboard, copies_at_once}, "picked", 2},
        {"ignores the first copy", {ignores, copies_at_once}, "picked", 2},
        {"nothing selected", {ignores, ignores}, std::nullopt, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset_fake_calls();
        fake_pasteboard_hold("the user's clip");
        auto copies = std::make_shared<std::size_t>(0);
        fake_keystrokes_on_chord([reactions = c.reactions, copies](Chord chord) {
            if (chord != Chord::copy) return;
            switch (reactions.at((*copies)++)) {
                case copies_at_once: fake_pasteboard_hold("picked"); break;
                case copies_250_ms_later:
                    std::thread([] {
                        std::this_thread::sleep_for(std::chrono::milliseconds(250));
                        fake_pasteboard_hold("picked");
                    }).detach();
                    break;
                case empties_the_clipboard: fake_pasteboard_hold(std::nullopt); break;
                case ignores: break;
            }
        });
        testing::internal::CaptureStderr();
        auto selection = get_selected_text();
        std::string log = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(selection.has_value());
        EXPECT_EQ(*selection, c.expected);
        EXPECT_EQ(calls_starting("keys.down copy").size(), c.copies);
        EXPECT_EQ(log, c.copies == 2 ? "[keyboard] Nothing copied within 300ms — copying again\n" : "");
        EXPECT_EQ(fake_pasteboard_text(), "the user's clip");
    }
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
