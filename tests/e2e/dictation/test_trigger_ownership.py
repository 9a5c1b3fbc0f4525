"""Who ends a dictation recording, end to end in the real program: the stop of any
trigger ends the recording that is running, whoever started it, and a press right
after the text is in starts the next dictation.

    python3 test_trigger_ownership.py <quendrava> <entry_window> <grab_holder> [TestClass ...]
"""

import sys
import time
import unittest

from harness.waiting import DesktopTimeout
from dictation_desktop import (INSTRUCTION, OTHER_SENTENCE, SENTENCE, enter_private_network, speech, user_keys,
                               xdotool)
import test_dictation
from test_dictation import PUSH_TO_TALK, DictationCase

HOLD = "hold:ctrl+alt"
# PC keyboards rarely report Fn: a spare keycode is given its keysym.
FN_KEYCODE = "93"
FN = "XF86Fn"
PTT_STOP = r"^\[PTT\] Release — stop \+ transcribe \+ inject$"
REFUSED = r"^\[PTT\] Blocked — previous transcription still processing$"
# How long a person's press and release of a shortcut lasts.
PRESS_SECONDS = 0.2
# A dictation is over once its pill is hidden; a second paste would have come by then.
PILL_HIDDEN = r"^\[Indicator\] Hidden"


class OwnershipCase(DictationCase):
    def give_a_key_fn(self):
        self.desk.run(["xmodmap", "-e", f"keycode {FN_KEYCODE} = {FN}"], check=True)

    def assert_pasted_once(self, text, after):
        """The text in the entry, and still only once when the dictation is over."""
        self.wait_for_text_in(self.entry, text, timeout=20)
        self.program.wait_for_line(PILL_HIDDEN, after=after)
        self.entry.command("sync")
        self.assertEqual(self.entry.text(), text, "pasted more than once" + self.program.log_tail())

    def wait_microphone_closed(self, what):
        try:
            self.desk.wait_until(lambda: not self.program.capturing(), 5.0, what)
        except DesktopTimeout:
            raise AssertionError(f"the recording went on: no {what}{self.program.log_tail()}") from None


class PageRecordingEndedByAShortcut(OwnershipCase):
    def test_each_trigger_ends_a_recording_the_page_started_and_pastes_into_the_window_before_ours(self):
        self.give_a_key_fn()
        # (trigger, settings, keys, keyboard, whether its press ends the recording, the line of its stop)
        cases = [("push-to-talk", {}, PUSH_TO_TALK, xdotool, False, PTT_STOP),
                 ("toggle", {"recording_mode": "toggle"}, PUSH_TO_TALK, xdotool, True, None),
                 ("modifier hold", {"dictate_shortcut": HOLD}, "ctrl+alt", user_keys, False, None),
                 ("Fn key", {}, FN, user_keys, False, None)]
        wav = speech(self.desk, SENTENCE, "sentence")
        for what, settings, keys, keyboard, press_ends_it, stop_line in cases:
            with self.subTest(what):
                self.entry.command("set ")
                program = self.start_over_the_entry(inspected=True, settings=settings)
                program.wait_ready()
                self.attach_main_page()
                main = program.wait_main_window_in_front()
                after = len(program.log_lines())
                self.assertEqual(self.invoke("start_recording"), {"ok": None}, program.log_tail())
                program.wait_capturing()
                if press_ends_it:
                    self.desk.play_into_mic(wav)
                    keyboard(self.desk, "keydown", keys)
                    try:
                        self.wait_microphone_closed(f"stop at the {what} press")
                    finally:
                        keyboard(self.desk, "keyup", keys)
                else:
                    # Spoken while the keys are held: a press that ended the
                    # recording would leave the sentence out of it.
                    keyboard(self.desk, "keydown", keys)
                    try:
                        self.desk.play_into_mic(wav)
                        self.assertTrue(program.capturing(), f"the {what} press ended the page's recording"
                                        + program.log_tail())
                    finally:
                        keyboard(self.desk, "keyup", keys)
                    self.wait_microphone_closed(f"stop at the {what} release")
                if stop_line:
                    program.wait_for_line(stop_line, timeout=5.0, after=after)
                self.assert_pasted_once(SENTENCE, after)
                self.assertEqual(self.desk.active_window(), self.entry.window,
                                 f"the entry was not brought back in front of our window {main:#x}")


class ToggleRecordingEndedByOtherTriggers(OwnershipCase):
    def test_a_push_to_talk_press_after_the_mode_changed_and_an_fn_release_end_a_toggle_recording(self):
        self.give_a_key_fn()
        program = self.start_with_inspector(settings={"recording_mode": "toggle"})
        with self.subTest("the mode switched to push-to-talk while recording"):
            after = len(program.log_lines())
            xdotool(self.desk, "key", PUSH_TO_TALK)
            program.wait_capturing()
            self.desk.play_into_mic(speech(self.desk, SENTENCE, "sentence"))
            # As the Settings screen changes it: the answer comes once it is on disk.
            switched = self.invoke("update_settings", "{updates: {recording_mode: 'push_to_talk'}}")
            self.assertNotIn("error", switched, program.log_tail())
            self.assertTrue(program.capturing(), "switching the mode ended the recording" + program.log_tail())
            xdotool(self.desk, "keydown", PUSH_TO_TALK)
            time.sleep(PRESS_SECONDS)
            xdotool(self.desk, "keyup", PUSH_TO_TALK)
            self.wait_microphone_closed("stop at the push-to-talk press and release")
            self.assert_pasted_once(SENTENCE, after)

        with self.subTest("an Fn press and release during a toggle recording"):
            # A fresh start: a recording the first case left running must not end here.
            self.entry.command("set ")
            program = self.start_over_the_entry(settings={"recording_mode": "toggle"})
            program.wait_ready()
            self.entry.focus()
            after = len(program.log_lines())
            xdotool(self.desk, "key", PUSH_TO_TALK)
            program.wait_capturing()
            user_keys(self.desk, "keydown", FN)
            try:
                program.wait_for_line(r"^\[Fn Key\] PRESSED", after=after)
                # Spoken with Fn held: had its press ended the recording, the sentence would be missing.
                self.desk.play_into_mic(speech(self.desk, OTHER_SENTENCE, "other"))
                self.assertTrue(program.capturing(), "the Fn press ended the toggle recording" + program.log_tail())
            finally:
                user_keys(self.desk, "keyup", FN)
            self.wait_microphone_closed("stop at the Fn release")
            self.assert_pasted_once(OTHER_SENTENCE, after)


class PressRightAfterTheText(OwnershipCase):
    ROUNDS = 10

    def press_the_moment_the_entry_changes(self, before):
        """Polls the entry's own report of its text, and presses at its first change."""
        deadline = time.monotonic() + 30
        while self.entry.text() == before:
            if time.monotonic() > deadline:
                raise AssertionError(f"the entry kept {before!r}{self.program.log_tail()}")
            time.sleep(0.002)
        xdotool(self.desk, "keydown", PUSH_TO_TALK)

    def wait_started_or_refused(self, after):
        refusal = None

        def decided():
            nonlocal refusal
            refusal = self.program.lines_matching(REFUSED, after)
            return refusal or self.program.capturing()
        try:
            self.desk.wait_until(decided, 10.0, "")
        except DesktopTimeout:
            raise AssertionError("the press opened no microphone" + self.program.log_tail()) from None
        self.assertEqual(refusal, [], "the press right after the text was refused" + self.program.log_tail())

    def test_a_press_the_moment_the_text_is_in_starts_the_next_dictation(self):
        program = self.start_with_inspector()
        self.record_page_events("recording-refused")
        texts = [INSTRUCTION, OTHER_SENTENCE]
        wavs = [speech(self.desk, text, f"round-{n}") for n, text in enumerate(texts)]
        expected = ""
        self.entry.focus()
        after = len(program.log_lines())
        xdotool(self.desk, "keydown", PUSH_TO_TALK)
        try:
            for round_number in range(self.ROUNDS):
                self.wait_started_or_refused(after)
                self.desk.play_into_mic(wavs[round_number % 2])
                before = self.entry.text()
                xdotool(self.desk, "keyup", PUSH_TO_TALK)
                expected += texts[round_number % 2]
                if round_number + 1 < self.ROUNDS:
                    after = len(program.log_lines())
                    self.press_the_moment_the_entry_changes(before)
                self.entry.wait_for_text(expected)
        finally:
            xdotool(self.desk, "keyup", PUSH_TO_TALK)
        self.assertEqual(self.page_events("recording-refused"), [], "the pages were told of a refusal")
        self.assertEqual(program.lines_matching(REFUSED), [])


if __name__ == "__main__":
    test_dictation.PROGRAM, test_dictation.ENTRY_WINDOW, test_dictation.GRAB_HOLDER = sys.argv[1:4]
    enter_private_network()
    unittest.main(argv=[sys.argv[0], *sys.argv[4:]], verbosity=2)
