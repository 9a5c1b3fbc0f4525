#include <gtest/gtest.h>

#include <memory>

#include "engine/injection.h"
#include "fake_platform_fixture.h"
#include "../../support/virtual_clock.h"

namespace {
using std::chrono::milliseconds;
using enum ChordRoute;

// For a job the virtual clock has started on the blocking pool.
constexpr milliseconds JOB_AWAITED{3000};

class GetSelectedText : public FakePlatformTest {
protected:
    // The focused application answers a copy by putting `selection` on the
    // clipboard; none means it copies nothing.
    static void application_copies(std::optional<std::string> selection) {
        fake_keystrokes_on_chord([selection](Chord chord) {
            if (chord == Chord::copy && selection) fake_pasteboard_hold(selection);
        });
    }

    // Puts `text` on the clipboard `delay` after the chord, as an
    // application that copies late does.
    void copies_later(milliseconds delay, std::string text) {
        clock.call_at(clock.now() + delay, [text] { fake_pasteboard_hold(text); });
    }

    VirtualClock clock;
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
                                     "keys.read?",
                                     "pasteboard.read",
                                     "pasteboard.write the user's clip",
                                 }));
    EXPECT_GE(ms_between("keys.down copy", "keys.up copy"), 20);
}

// How front applications answer the copy keystrokes, one reaction per
// keystroke; the copied text is read as soon as it is there. A window that
// has read the chord gets 700 ms to copy (Emacs's cua-mode copies about
// 240 ms after the chord, and on a loaded CPU up to 560 ms after it answered
// the ping; a second chord before that would cancel the copy), the same chord
// once more 170 ms (LibreOffice drops a copy now and then and answers the
// next), so that "nothing" comes after about a second. A
// window still busy with the first chord gets no second one.
TEST_F(GetSelectedText, WaitsForALateCopyAndCopiesOnceMoreWhenTheFirstBroughtNothing) {
    enum class Reaction { copies_at_once, copies_250_ms_later, copies_650_ms_later, empties_the_clipboard, ignores };
    struct Case {
        const char* name;
        std::vector<Reaction> reactions;
        KeysRead keys_read;
        std::optional<std::string> expected;
        std::size_t copies;
        milliseconds at_most;  // from the call to its answer
    };
    using enum Reaction;
    const Case cases[] = {
        {"answers at once", {copies_at_once, copies_at_once}, KeysRead::read, "picked", 1, milliseconds(60)},
        {"answers late", {copies_250_ms_later, copies_at_once}, KeysRead::read, "picked", 1, milliseconds(300)},
        {"answers as late as cua-mode under load", {copies_650_ms_later, copies_at_once}, KeysRead::read, "picked",
         1, milliseconds(700)},
        {"empties the clipboard, then answers the second copy", {empties_the_clipboard, copies_at_once},
         KeysRead::read, "picked", 2, milliseconds(760)},
        {"ignores the first copy", {ignores, copies_at_once}, KeysRead::read, "picked", 2, milliseconds(760)},
        {"nothing selected", {ignores, ignores}, KeysRead::read, std::nullopt, 2, milliseconds(930)},
        {"answers pings no more", {ignores, ignores}, KeysRead::cannot_tell, std::nullopt, 2, milliseconds(1130)},
        {"busy past the limit", {ignores, ignores}, KeysRead::not_read, std::nullopt, 1, milliseconds(1600)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset_fake_calls();
        fake_pasteboard_hold("the user's clip");
        fake_keystrokes_keys_read(c.keys_read);
        auto copies = std::make_shared<std::size_t>(0);
        fake_keystrokes_on_chord([this, reactions = c.reactions, copies](Chord chord) {
            if (chord != Chord::copy) return;
            switch (reactions.at((*copies)++)) {
                case copies_at_once: fake_pasteboard_hold("picked"); break;
                case copies_250_ms_later: copies_later(milliseconds(250), "picked"); break;
                case copies_650_ms_later: copies_later(milliseconds(650), "picked"); break;
                case empties_the_clipboard: fake_pasteboard_hold(std::nullopt); break;
                case ignores: break;
            }
        });
        testing::internal::CaptureStderr();
        const auto began = clock.now();
        auto selection = get_selected_text();
        std::string log = testing::internal::GetCapturedStderr();
        // Up to the user's text given back, its last step: the guard against a
        // late copy may already be moving the clock on.
        const auto took = time_of("pasteboard.write the user's clip") - began;
        ASSERT_TRUE(selection.has_value());
        EXPECT_EQ(*selection, c.expected);
        EXPECT_EQ(calls_starting("keys.down copy").size(), c.copies);
        EXPECT_LE(took, c.at_most);
        EXPECT_EQ(log.find("[keyboard] Nothing copied within ") == 0, c.copies == 2) << log;
        EXPECT_EQ(fake_pasteboard_text(), "the user's clip");
        if (!c.expected) {
            // Nothing came later either: the guard against a late copy leaves the user's text.
            ASSERT_TRUE(wait_for_fake_call("pasteboard.write-if-taken the user's clip", JOB_AWAITED));
            EXPECT_EQ(fake_pasteboard_text(), "the user's clip");
        }
    }
}

// Where the layout gives the copy two routes, the second is the other one,
// and the first the window may act on: it gets the whole time to copy.
TEST_F(GetSelectedText, CopiesByTheLetterWhenTheKeysPlaceBroughtNothing) {
    for (milliseconds copies_after : {milliseconds(0), milliseconds(650)}) {
        SCOPED_TRACE(copies_after.count());
        reset_fake_calls();
        fake_pasteboard_hold("the user's clip");
        fake_keystrokes_set_routes({place, letter});
        fake_keystrokes_on_chord_route([this, copies_after](Chord chord, ChordRoute route) {
            if (chord == Chord::copy && route == letter) copies_later(copies_after, "picked");
        });

        auto selection = get_selected_text();

        ASSERT_TRUE(selection.has_value());
        EXPECT_EQ(*selection, "picked");
        EXPECT_EQ(calls_starting("keys.down"), (std::vector<std::string>{"keys.down copy by place", "keys.down copy"}));
        EXPECT_EQ(fake_pasteboard_text(), "the user's clip");
    }
}

// An application that gets to the chord after we gave up (it was busy, or
// it copies later than it may) puts the selection on the clipboard: the
// user's text comes back over it.
TEST_F(GetSelectedText, ACopyPublishedAfterWeGaveUpIsUndone) {
    fake_pasteboard_hold("the user's clip");
    // It answers the first chord only, and too late.
    auto chords = std::make_shared<int>(0);
    fake_keystrokes_on_chord([this, chords](Chord chord) {
        if (chord == Chord::copy && (*chords)++ == 0) copies_later(milliseconds(1100), "published late");
    });

    auto selection = get_selected_text();

    ASSERT_TRUE(selection.has_value());
    EXPECT_EQ(*selection, std::nullopt);
    clock.advance(milliseconds(1400));
    ASSERT_TRUE(wait_for_fake_call("pasteboard.write-if-taken the user's clip", JOB_AWAITED));
    EXPECT_EQ(fake_pasteboard_text(), "the user's clip");
}

// Ctrl+C interrupts the program in a terminal (and xterm makes Ctrl+Shift+C
// the same interrupt): its selection is read from PRIMARY, with no
// keystroke, and only when the terminal holds PRIMARY: text another window
// selected is not the terminal's.
TEST_F(GetSelectedText, ATerminalIsSentNoKeystrokeAndItsSelectionIsPrimaryWhenItHoldsIt) {
    fake_system_events_front({.window = 4, .identifier = std::string("XTerm"), .name = std::string("xterm")});
    fake_pasteboard_hold("the user's clip");
    struct Case {
        std::optional<std::string> primary;
        bool held_by_terminal;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"ls -l", true, "ls -l"},
        {"", true, std::nullopt},
        {std::nullopt, true, std::nullopt},
        {"selected in another window", false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.primary.value_or("(none)"));
        reset_fake_calls();
        fake_pasteboard_hold(c.primary, Selection::primary, c.held_by_terminal);
        auto selection = get_selected_text();
        ASSERT_TRUE(selection.has_value());
        EXPECT_EQ(*selection, c.expected);
        EXPECT_EQ(calls_starting("keys."), std::vector<std::string>{});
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
