// Where a dictation's text goes: the window in front at the press, brought
// back if the user moved on; the window before ours when ours was in front;
// and nowhere when that window is gone, there is none, or it will not take
// the focus: the text then stays on the clipboard, with one notice.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "dictation_fixture.h"
#include "engine/paste_target.h"

namespace {
using namespace std::chrono_literals;

using PasteTargets = DictationTest;

TEST_F(PasteTargets, TheTextGoesToTheWindowInFrontAtThePressWhereverTheUserIsNow) {
    struct Case {
        const char* name;
        Trigger trigger;
        bool own_window_in_front;  // ours at the press, the editor before it
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"switched while speaking", Trigger::push_to_talk, false,
         {"[Context] Saved foreground app: org.example.Editor", "[Context] Refocusing: org.example.Editor",
          "[Inject] SUCCESS — text pasted"}},
        {"the page's start, a hotkey's stop", Trigger::page, false,
         {"[Context] Saved foreground app: org.example.Editor", "[Context] Refocusing: org.example.Editor",
          "[Inject] SUCCESS — text pasted"}},
        {"our main window in front at the press", Trigger::fn_key, true,
         {"[Context] Our own window is in front — the text goes to org.example.Editor",
          "[Context] Refocusing: org.example.Editor", "[Inject] SUCCESS — text pasted"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        use_new_desktop();
        reset_fake_calls();
        focus(EDITOR);
        if (c.own_window_in_front) {
            desktop->set_last_other_window({.id = EDITOR.id, .identifier = EDITOR.identifier});
            focus(OWN_MAIN_WINDOW);
        }
        std::string log = logged([&] {
            if (c.trigger == Trigger::page) ASSERT_TRUE(wait_for_task(start_recording(app)));
            else ASSERT_TRUE(recording_by(c.trigger));
            ASSERT_TRUE(speak_one_second());
            focus(BROWSER);
            reply_text("for the editor");
            release(c.trigger == Trigger::page ? Trigger::push_to_talk : c.trigger);
            ASSERT_TRUE(over());
        });
        EXPECT_EQ(missing_in_order(log, c.lines), "");
        EXPECT_EQ(calls_starting("system.activate_window"),
                  std::vector<std::string>{"system.activate_window 8 org.example.Editor"});
        auto calls = fake_call_names();
        auto activated = std::find(calls.begin(), calls.end(), "system.activate_window 8 org.example.Editor");
        EXPECT_NE(std::find(activated, calls.end(), "keys.down paste"), calls.end()) << "pasted after the refocus";
        EXPECT_EQ(desktop->events_named("injection-success").size(), 1u);
        EXPECT_TRUE(notifications().empty());
    }
}

TEST_F(PasteTargets, ATargetGoneNoneOrUnfocusedGetsNothingAndTheTextStaysOnTheClipboard) {
    enum class When { while_speaking, while_processing };
    struct Case {
        const char* name;
        Trigger trigger;
        std::function<void()> at_press;  // before the press
        std::function<void()> arrange;                  // after the press
        When when;
        const char* line;
        const char* notification;
    };
    const char* CLOSED = "The window you dictated into was closed: the text is on the clipboard.";
    const Case cases[] = {
        {"closed while speaking", Trigger::push_to_talk, [] {}, close_editor, When::while_speaking,
         "[Inject] The window you dictated into was closed — text left on the clipboard", CLOSED},
        {"closed right after the release", Trigger::toggle, [] {}, close_editor,
         When::while_processing, "[Inject] The window you dictated into was closed — text left on the clipboard",
         CLOSED},
        {"closed, a modifier hold", Trigger::modifier_hold, [] {}, close_editor, When::while_speaking,
         "[Inject] The window you dictated into was closed — text left on the clipboard", CLOSED},
        {"our window in front and none before it", Trigger::fn_key, [] { focus(OWN_MAIN_WINDOW); },
         [] {}, When::while_speaking, "[Inject] No window to paste into — text left on the clipboard",
         "There was no window to paste into: the text is on the clipboard."},
        {"the window will not take the focus", Trigger::push_to_talk, [] {},
         [] {
             focus(BROWSER);
             fake_system_events_ignore_activation(true);
         },
         When::while_speaking, "[Inject] The window you dictated into did not take the focus — text left on the clipboard",
         "The window you dictated into could not be brought back: the text is on the clipboard."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        use_new_desktop();
        reset_fake_calls();
        fake_speech_reset();
        fake_system_events_reset();
        fake_system_events_windows({{EDITOR.id, EDITOR.identifier}, {BROWSER.id, BROWSER.identifier}});
        focus(EDITOR);
        INJECT_FAIL_COUNT.store(0);
        fake_pasteboard_hold(std::string("the user's own"));
        c.at_press();
        std::string log = logged([&] {
            ASSERT_TRUE(recording_by(c.trigger));
            ASSERT_TRUE(speak_one_second());
            if (c.when == When::while_speaking) c.arrange();
            fake_speech_hold(SpeechCall::transcribe);
            reply_text("kept words", {"press_enter"});
            release(c.trigger);
            ASSERT_TRUE(transcription_sent());
            if (c.when == When::while_processing) c.arrange();
            fake_speech_let_go(SpeechCall::transcribe);
            ASSERT_TRUE(over());
        });
        EXPECT_TRUE(contains(log, std::string(c.line) + "\n")) << log;
        EXPECT_FALSE(contains(log, "[Inject] SUCCESS")) << log;
        EXPECT_TRUE(calls_starting("keys.down").empty()) << "nothing was pasted into another window";
        EXPECT_TRUE(calls_starting("system.press").empty()) << "nor its spoken keys";
        EXPECT_EQ(notifications(), std::vector<std::string>{std::string("notification Quendrava: ") + c.notification});
        EXPECT_EQ(desktop->events_named("injection-failed").size(), 1u);
        EXPECT_EQ(desktop->events_named("transcription-result").back().payload, "kept words") << "history has it";
        EXPECT_EQ(INJECT_FAIL_COUNT.load(), 0u) << "no paste was tried: no Accessibility hint later";
        clock.advance(5s);
        settle();
        EXPECT_EQ(fake_pasteboard_text(), "kept words") << "no restore comes over the text";
    }
}

// What the window manager answers at the press, and what is saved of it.
TEST_F(PasteTargets, TheTargetIsTheFrontWindowOrTheOneBeforeOurs) {
    struct Case {
        const char* name;
        FakeFrontApp front;
        OtherWindow before_ours;
        PasteTarget expected;
        const char* line;  // "" for none
    };
    const Case cases[] = {
        {"another program", {.window = 11, .identifier = std::string(" org.gnome.Terminal\n")}, {},
         {11, "org.gnome.Terminal"}, "[Context] Saved foreground app: org.gnome.Terminal\n"},
        {"ours, with a window before it", {.window = 3, .identifier = std::string("io.quendrava.app")},
         {.id = 15, .identifier = "Firefox"}, {15, "Firefox"},
         "[Context] Our own window is in front — the text goes to Firefox\n"},
        {"ours, and none before it", {.window = 3, .identifier = std::string("io.quendrava.app")}, {}, {},
         "[Context] No other program's window was active before ours — nowhere to paste\n"},
        {"no window in front", {.window = 0, .identifier = std::string("")}, {.id = 15, .identifier = "Firefox"},
         {15, "Firefox"}, "[Context] Our own window is in front — the text goes to Firefox\n"},
        {"the desktop cannot be asked", {.window = 11, .identifier = std::unexpected(std::string("Cannot open display"))},
         {}, {}, "[Context] No other program's window was active before ours — nowhere to paste\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake_system_events_front(c.front);
        desktop->set_last_other_window(c.before_ours);
        PasteTarget target;
        std::string log = logged([&] { target = target_for_dictation(app); });
        EXPECT_EQ(target.window, c.expected.window);
        EXPECT_EQ(target.identifier, c.expected.identifier);
        EXPECT_EQ(log, c.line);
    }
}

// The saved window itself comes back, never another window of its program;
// one still in front needs neither the activation nor the wait for it.
TEST_F(PasteTargets, BringingBackTheTargetWaitsForItsFocusOrSaysWhyNot) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        TargetReady ready;
        std::vector<std::string> activations;
        long long least_ms, most_ms;  // on the clock in use
    };
    const std::vector<std::string> ASKED{"system.activate_window 8 org.example.Editor"};
    const Case cases[] = {
        {"still in front", [] {}, TargetReady::focused, {}, 0, 0},
        {"another window of its program in front",
         [] {
             fake_system_events_windows({{EDITOR.id, EDITOR.identifier}, {21, EDITOR.identifier}});
             focus({21, EDITOR.identifier});
         },
         TargetReady::focused, ASKED, 80, 80},
        {"closed, another window of its program left",
         [] {
             fake_system_events_windows({{21, EDITOR.identifier}});
             focus({21, EDITOR.identifier});
         },
         TargetReady::gone, ASKED, 0, 0},
        {"the window manager does not obey",
         [] {
             focus(BROWSER);
             fake_system_events_ignore_activation(true);
         },
         TargetReady::not_focused, ASKED, 500, 510},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake_system_events_reset();
        fake_system_events_windows({{EDITOR.id, EDITOR.identifier}, {BROWSER.id, BROWSER.identifier}});
        focus(EDITOR);
        c.arrange();
        reset_fake_calls();
        const SteadyTime began = clock_now();
        EXPECT_EQ(bring_back({EDITOR.id, EDITOR.identifier}), c.ready);
        EXPECT_EQ(calls_starting("system.activate"), c.activations);
        EXPECT_GE(ms_between(began, clock_now()), c.least_ms);
        EXPECT_LE(ms_between(began, clock_now()), c.most_ms);
    }
    EXPECT_EQ(bring_back({}), TargetReady::none);
}

}  // namespace
