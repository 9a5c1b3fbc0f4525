"""The hotkeys report every press and release a user makes, end to end in the real
program: Fn let go while Shift is down, the push-to-talk shortcut changed while it
is held, a modifier hold broken by an extra key, and a press the moment the start
banner is printed.

    python3 test_key_sources.py <quendrava> <entry_window> <grab_holder> [TestClass ...]
"""

import re
import sys
import time
import unittest

from harness.user_keyboard import UserKeyboard

from dictation_desktop import OTHER_SENTENCE, SENTENCE, Program, enter_private_network, speech, user_keys, xdotool
from test_dictation import PUSH_TO_TALK
import test_dictation
import test_dictation_timing as timing

BANNER = r"^\[Quendrava\] Started! Hold Fn or Ctrl\+Shift\+Space to dictate\.$"
# Long enough for a second recording to start if Shift's release were taken for a new hold press.
NOTHING_STARTS_SECONDS = 0.5


class KeySourcesCase(timing.TimingCase):
    def give_a_key_the_fn_keysym(self):
        self.desk.run(["xmodmap", "-e", f"keycode {timing.FN_KEYCODE} = XF86Fn"], check=True)

    def uploads(self):
        return len(self.cloud.requests("/transcribe"))

    def stays_idle(self, program):
        """No recording starts within the time a second one would take to open."""
        after = len(program.log_lines())
        time.sleep(NOTHING_STARTS_SECONDS)
        self.assertFalse(program.capturing(), "a recording started")
        self.assertEqual([line for line in program.log_lines()[after:] if "PRESSED" in line or "Pressed" in line], [])


class FnReleasedUnderShift(KeySourcesCase):
    def test_fn_let_go_while_shift_is_down_ends_the_recording_and_pastes(self):
        self.give_a_key_the_fn_keysym()
        program = self.start_program()
        wav = speech(self.desk, SENTENCE, "sentence")
        self.entry.focus()
        user_keys(self.desk, "keydown", "XF86Fn")
        try:
            program.wait_capturing()
            self.desk.play_into_mic(wav)
            user_keys(self.desk, "keydown", "shift")
            user_keys(self.desk, "keyup", "XF86Fn")
            program.wait_for_line(r"^\[Fn Key\] RELEASED \(held \d+ms\)$", timeout=5)
        finally:
            user_keys(self.desk, "keyup", "shift")
        self.entry.wait_for_text(SENTENCE)
        self.assertEqual(self.uploads(), 1)


class ShortcutChangedWhileHeld(KeySourcesCase):
    start_with_inspector = timing.ShortcutChanges.start_with_inspector
    invoke = timing.ShortcutChanges.invoke

    def test_the_held_recording_is_dropped_and_the_new_keys_dictate_alone_at_once(self):
        program = self.start_with_inspector()
        first, second = speech(self.desk, SENTENCE, "first"), speech(self.desk, OTHER_SENTENCE, "second")
        self.entry.focus()
        xdotool(self.desk, "keydown", PUSH_TO_TALK)
        try:
            program.wait_capturing()
            self.desk.play_into_mic(first)
            answer = self.invoke("change_shortcut", "{action: 'dictate', shortcutStr: 'ctrl+shift+KeyD'}")
            self.assertEqual(answer, {"ok": "ctrl+shift+KeyD"})
        finally:
            xdotool(self.desk, "keyup", PUSH_TO_TALK)
        program.wait_for_line(r"^\[PTT\] Shortcut changed while held — recording dropped$", timeout=5)
        self.desk.wait_until(lambda: not program.capturing(), 2.0, "the dropped recording's microphone to close")

        self.dictate(second, keys="ctrl+shift+d")
        self.entry.wait_for_text(OTHER_SENTENCE)
        self.assertEqual(self.uploads(), 1, "the dropped recording was uploaded")


class HoldBrokenByAnExtraKey(KeySourcesCase):
    def test_one_paste_nothing_after_the_extra_key_and_the_hold_works_again(self):
        program = self.start_program(settings={"dictate_shortcut": timing.HOLD})
        program.wait_for_line(r"^\[ModHold\] Watching for modifier flags: 0xC0000$")
        self.entry.focus()
        user_keys(self.desk, "keydown", "ctrl+alt")
        try:
            program.wait_capturing()
            self.desk.play_into_mic(speech(self.desk, SENTENCE, "sentence"))
            user_keys(self.desk, "keydown", "shift")
            program.wait_for_line(r"^\[ModHold\] Released — stop \+ transcribe \+ inject$", timeout=5)
            self.entry.wait_for_text(SENTENCE)
            user_keys(self.desk, "keyup", "shift")
            self.stays_idle(program)
        finally:
            user_keys(self.desk, "keyup", "shift+ctrl+alt")
        self.stays_idle(program)
        self.assertEqual(self.uploads(), 1, "a second recording was uploaded")

        self.dictate(speech(self.desk, OTHER_SENTENCE, "other"), keys="ctrl+alt", keyboard=user_keys)
        self.entry.wait_for_text(SENTENCE + OTHER_SENTENCE)


class PressAtTheBanner(KeySourcesCase):
    def test_fn_pressed_as_the_banner_prints_dictates(self):
        self.give_a_key_the_fn_keysym()
        wav = speech(self.desk, SENTENCE, "sentence")
        # In this process: a key sent the moment the line is read, not after a process start.
        keyboard = UserKeyboard(self.desk.display)
        self.addCleanup(keyboard.close)
        self.program = program = Program(self.desk, test_dictation.PROGRAM, cloud=self.cloud)
        banner = re.compile(BANNER)
        self.desk.wait_until(lambda: any(banner.search(line) for line in program.log_lines()), 20.0,
                             "the start banner", interval=0.002)
        keyboard.send("XF86Fn", True)
        try:
            program.wait_capturing()
            # Our own window, mapped at start, took the focus: the text goes where the user turns to.
            self.desk.wait_for_window("^Quendrava$")
            self.entry.focus()
            self.desk.play_into_mic(wav)
        finally:
            keyboard.send("XF86Fn", False)
        self.entry.wait_for_text(SENTENCE)


if __name__ == "__main__":
    test_dictation.PROGRAM, test_dictation.ENTRY_WINDOW, test_dictation.GRAB_HOLDER = sys.argv[1:4]
    enter_private_network()
    unittest.main(argv=[sys.argv[0], *sys.argv[4:]], verbosity=2)
