// The clipboard after pastes that follow each other quickly, after copies made
// by another application meanwhile, and after selection reads: only the newest
// of our uses of a selection gives the user's text back, and only while the
// selection still holds what we put there.
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "engine/injection.h"
#include "fake_platform_fixture.h"

namespace {
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

const std::string USERS_CLIP = "the user's clip";
const std::string USERS_SELECTION = "the user's selection";
// Longer than the 800 ms restore with room for a loaded machine.
constexpr milliseconds RESTORE_AWAITED{3000};

class ClipboardRestore : public FakePlatformTest {
protected:
    void SetUp() override { start_over(); }

    // The user's texts on both selections, and a front application that
    // notes what it is given to paste.
    void start_over() {
        FakePlatformTest::SetUp();
        seen_.clear();
        fake_pasteboard_hold(USERS_CLIP);
        fake_pasteboard_hold(USERS_SELECTION, Selection::primary);
        fake_keystrokes_on_chord([this](Chord chord) {
            std::lock_guard guard(seen_mutex_);
            if (chord == Chord::paste) seen_.push_back(fake_pasteboard_text().value_or("(none)"));
            if (chord == Chord::terminal_paste)
                seen_.push_back(fake_pasteboard_text(Selection::primary).value_or("(none)"));
        });
    }

    // What the front application pasted, paste after paste.
    std::vector<std::string> seen() {
        std::lock_guard guard(seen_mutex_);
        return seen_;
    }

    // The calls that wrote, or might have written, CLIPBOARD.
    static std::vector<std::string> clipboard_writes() {
        std::vector<std::string> found;
        for (auto& call : calls_starting("pasteboard.write"))
            if (call.find(" primary ") == std::string::npos) found.push_back(call);
        return found;
    }

    static void front_is_terminal(bool terminal) {
        if (terminal) fake_system_events_front({.window = 7, .identifier = std::string("XTerm"), .name = std::string("xterm")});
        else fake_system_events_front({.window = 3, .identifier = std::string("EntryWindow"), .name = std::string("entry")});
    }

    // Waits for the timed restore of the clipboard to `text` (written or not)
    // and gives the time it came.
    static std::optional<Clock::time_point> restore_of(const std::string& text) {
        const std::string call = "pasteboard.write-if-own " + text;
        if (!wait_for_fake_call(call, RESTORE_AWAITED)) return std::nullopt;
        return time_of(call);
    }

private:
    std::mutex seen_mutex_;
    std::vector<std::string> seen_;
};

struct Paste {
    milliseconds after_previous;  // from the previous paste's return to this one's start
    bool into_terminal;
};

struct QuickPastesCase {
    const char* name;
    std::vector<Paste> pastes;
};

// However close together, the pastes each paste their own text, and once the
// newest paste's restore has come, both selections hold the user's texts again.
TEST_F(ClipboardRestore, AfterQuickPastesTheUsersTextsComeBack) {
    const std::vector<QuickPastesCase> cases = {
        {"back to back", {{milliseconds(0), false}, {milliseconds(0), false}}},
        {"300 ms apart", {{milliseconds(0), false}, {milliseconds(300), false}}},
        {"500 ms apart", {{milliseconds(0), false}, {milliseconds(500), false}}},
        {"just before the first restore", {{milliseconds(0), false}, {milliseconds(780), false}}},
        {"about when the first restore comes", {{milliseconds(0), false}, {milliseconds(800), false}}},
        {"just after the first restore", {{milliseconds(0), false}, {milliseconds(830), false}}},
        {"four within 600 ms", {{milliseconds(0), false}, {milliseconds(200), false}, {milliseconds(200), false},
                                {milliseconds(200), false}}},
        {"two into a terminal", {{milliseconds(0), true}, {milliseconds(500), true}}},
        {"a terminal, then an entry", {{milliseconds(0), true}, {milliseconds(300), false}}},
        {"an entry, then a terminal", {{milliseconds(0), false}, {milliseconds(300), true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start_over();
        std::vector<std::string> pasted;
        for (const auto& paste : c.pastes) {
            std::this_thread::sleep_for(paste.after_previous);
            front_is_terminal(paste.into_terminal);
            pasted.push_back("paste " + std::to_string(pasted.size() + 1));
            ASSERT_TRUE(inject_text(pasted.back()).has_value());
        }
        const auto calls = fake_calls();
        const auto last_key_up = std::find_if(calls.rbegin(), calls.rend(), [](const FakeCall& call) {
                                     return call.what.rfind("keys.up", 0) == 0;
                                 })->at;
        reset_fake_calls();

        EXPECT_EQ(seen(), pasted);
        auto restored = restore_of(USERS_CLIP);
        ASSERT_TRUE(restored.has_value()) << "no restore after the last paste";
        EXPECT_GE(*restored - last_key_up, milliseconds(800));
        // PRIMARY comes back right after CLIPBOARD.
        if (c.pastes.back().into_terminal) {
            EXPECT_TRUE(wait_for_fake_call("pasteboard.write-if-own primary " + USERS_SELECTION, RESTORE_AWAITED));
        }
        EXPECT_EQ(fake_pasteboard_text(), USERS_CLIP);
        EXPECT_EQ(fake_pasteboard_text(Selection::primary), USERS_SELECTION);
        // The newest paste's restore is the last of them: nothing came after it.
        EXPECT_EQ(clipboard_writes(), std::vector<std::string>{"pasteboard.write-if-own " + USERS_CLIP})
            << "calls after the last paste";
    }
}

struct OtherOwnerCase {
    const char* name;
    milliseconds after_paste;           // when another application puts its text on the selection
    std::optional<std::string> taken;   // what it puts there (none: an image)
};

// A copy the user makes in another application between a paste and its
// restore stays: the restore looks at who holds the clipboard, not at its
// text, so a copy of the very text that was pasted stays as well.
TEST_F(ClipboardRestore, ACopyMadeMeanwhileInAnotherApplicationStays) {
    const std::vector<OtherOwnerCase> cases = {
        {"as the paste lands", milliseconds(0), "copied by the user"},
        {"200 ms after", milliseconds(200), "copied by the user"},
        {"600 ms after", milliseconds(600), "copied by the user"},
        {"the pasted text itself, copied back", milliseconds(300), "dictated"},
        {"an image", milliseconds(300), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start_over();
        front_is_terminal(false);
        ASSERT_TRUE(inject_text("dictated").has_value());
        const auto pasted = Clock::now();
        std::this_thread::sleep_until(pasted + c.after_paste);
        fake_pasteboard_hold(c.taken);

        ASSERT_TRUE(restore_of(USERS_CLIP).has_value());
        EXPECT_EQ(fake_pasteboard_text(), c.taken);
        EXPECT_EQ(clipboard_writes(), (std::vector<std::string>{"pasteboard.write dictated",
                                                                "pasteboard.write-if-own " + USERS_CLIP}));
    }
}

// In a terminal the two selections are told apart: text selected elsewhere
// takes PRIMARY alone, whose restore is then dropped while CLIPBOARD's comes.
TEST_F(ClipboardRestore, ASelectionMadeMeanwhileKeepsPrimaryWhileTheClipboardComesBack) {
    front_is_terminal(true);
    ASSERT_TRUE(inject_text("dictated").has_value());
    fake_pasteboard_hold("selected meanwhile", Selection::primary);

    ASSERT_TRUE(restore_of(USERS_CLIP).has_value());
    ASSERT_TRUE(wait_for_fake_call("pasteboard.write-if-own primary " + USERS_SELECTION, RESTORE_AWAITED));
    EXPECT_EQ(fake_pasteboard_text(), USERS_CLIP);
    EXPECT_EQ(fake_pasteboard_text(Selection::primary), "selected meanwhile");
}

// A selection read soon after a paste reads what the application copied, not
// a restore landing in the middle, and leaves the user's text, not the
// paste's; the paste's own restore then does nothing.
TEST_F(ClipboardRestore, ASelectionReadAfterAPasteTakesItsRestoreOver) {
    for (milliseconds after_paste : {milliseconds(0), milliseconds(650), milliseconds(750)}) {
        SCOPED_TRACE(after_paste.count());
        start_over();
        front_is_terminal(false);
        ASSERT_TRUE(inject_text("dictated").has_value());
        const auto pasted = Clock::now();
        fake_keystrokes_on_chord([](Chord chord) {
            if (chord == Chord::copy) fake_pasteboard_hold("picked");
        });
        std::this_thread::sleep_until(pasted + after_paste);

        auto selection = get_selected_text();

        ASSERT_TRUE(selection.has_value());
        EXPECT_EQ(*selection, "picked");
        EXPECT_EQ(fake_pasteboard_text(), USERS_CLIP);
        // The paste's restore would have come by now; it wrote nothing.
        reset_fake_calls();
        const auto restore_due = pasted + milliseconds(1000);
        EXPECT_FALSE(wait_for_fake_call("pasteboard.write-if-own " + USERS_CLIP,
                                        std::chrono::duration_cast<milliseconds>(restore_due - Clock::now())));
        EXPECT_EQ(calls_starting("pasteboard.write"), std::vector<std::string>{});
        EXPECT_EQ(fake_pasteboard_text(), USERS_CLIP);
    }
}

// A paste after a selection read saves the user's text the read put back.
TEST_F(ClipboardRestore, APasteAfterASelectionReadRestoresTheUsersText) {
    front_is_terminal(false);
    fake_keystrokes_on_chord([](Chord chord) {
        if (chord == Chord::copy) fake_pasteboard_hold("picked");
        if (chord == Chord::paste) { EXPECT_EQ(fake_pasteboard_text(), "rewritten"); }
    });
    ASSERT_EQ(get_selected_text().value_or(std::nullopt), "picked");
    ASSERT_TRUE(inject_text("rewritten").has_value());
    ASSERT_TRUE(restore_of(USERS_CLIP).has_value());
    EXPECT_EQ(fake_pasteboard_text(), USERS_CLIP);
}
// A paste refused for want of permission leaves its text for the user to
// paste by hand: an earlier paste's restore does not come over it, nor does
// any of a failed paste's own.
TEST_F(ClipboardRestore, ATextLeftForAHandPasteStays) {
    const std::vector<std::pair<const char*, std::vector<bool>>> refusals = {
        {"no permission at the start", {true, true, false}},
        {"permission gone before the keystroke", {true, true, true, false}},
    };
    for (const auto& [name, accessibility_answers] : refusals) {
        SCOPED_TRACE(name);
        start_over();
        front_is_terminal(false);
        fake_permissions_accessibility_answers(accessibility_answers);
        ASSERT_TRUE(inject_text("pasted").has_value());
        const auto pasted = Clock::now();
        ASSERT_FALSE(inject_text("to paste by hand").has_value());

        const auto restore_due = pasted + milliseconds(1000);
        EXPECT_FALSE(wait_for_fake_call("pasteboard.write-if-own " + USERS_CLIP,
                                        std::chrono::duration_cast<milliseconds>(restore_due - Clock::now())));
        EXPECT_EQ(fake_pasteboard_text(), "to paste by hand");
    }
}
}  // namespace
