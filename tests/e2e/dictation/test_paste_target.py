"""Where the text of a dictation goes, end to end in the real program: into the window
that was in front at the start, and nowhere else when that window has gone or was
our own; command mode transforms the selection it read at its start and pastes it
back there.

    python3 test_paste_target.py <quendrava> <entry_window> <grab_holder> [TestClass ...]
"""

import sys
import time
import unittest
from pathlib import Path

from harness.sound import sound_stats
from harness.waiting import DesktopTimeout
from e2e.pages.inspector import overlay_page
from dictation_desktop import (COMMAND_SHORTCUT, INSTRUCTION, OTHER_SENTENCE, SENTENCE, EntryWindow,
                               TerminalRunningCat, enter_private_network, hold_and_speak, speak_instruction, speech,
                               xdotool)
import test_dictation
from test_dictation import INSPECTOR, PUSH_TO_TALK, DictationCase

CLOSED_NOTICE = "The window you dictated into was closed: the text is on the clipboard."
NO_WINDOW_NOTICE = "There was no window to paste into: the text is on the clipboard."
NOTHING_SELECTED_NOTICE = "Nothing selected: select the text to change, then press the command shortcut."
SELECTION_GONE_NOTICE = "The text you selected is no longer selected: the changed text is on the clipboard."
NOTHING_SELECTED_ERROR = r"^Command mode error: No text selected$"
PASTED = r"^\[Inject\] SUCCESS — text pasted$"
CHORD_SENT = r"^\[keyboard\] Paste simulated successfully$"
# Well past the program's 800 ms restore of the clipboard.
PAST_THE_RESTORE = 2.0
CUES = Path(__file__).resolve().parents[3] / "assets" / "sounds"
SELECTED = "please send me the report"


def transformed(text):
    """What the stand-in's /transform makes of the text with the spoken instruction."""
    return f"({INSTRUCTION}) {text}"


class PasteTargetCase(DictationCase):
    def notices(self):
        return [n.body for n in self.quendrava_notifications()]

    def wait_for_outcome(self, after, *windows, notice=None, notified=0):
        """Until the dictation's end shows: its notice (among those after the first
        `notified`), a paste, a command-mode error or a change of text in one of the
        (window, its text before) pairs."""
        def ended():
            return (notice in self.notices()[notified:] or self.program.lines_matching(f"{PASTED}|{CHORD_SENT}", after)
                    or self.program.lines_matching(r"^Command mode error: ", after)
                    or any(window.text() != text for window, text in windows))
        try:
            self.desk.wait_until(ended, 30.0, "the dictation to end")
        except DesktopTimeout:
            raise AssertionError(f"the dictation never ended{self.program.log_tail()}") from None

    def assert_left_on_the_clipboard(self, text, notice, after, notified, untouched):
        """Nothing pasted (the untouched window keeps its text), the text on the
        clipboard for good, and the one notice posted."""
        window, its_text = untouched
        window.command("sync")
        self.assertEqual(window.text(), its_text, "pasted into the window in front" + self.program.log_tail())
        self.assertEqual(self.program.lines_matching(f"{PASTED}|{CHORD_SENT}", after), [],
                         "a paste was sent" + self.program.log_tail())
        self.assertEqual(window.clipboard(), text, "the text is not on the clipboard" + self.program.log_tail())
        time.sleep(PAST_THE_RESTORE)  # a restore would have put the earlier text back by now
        self.assertEqual(window.clipboard(), text, "the clipboard was restored" + self.program.log_tail())
        self.assertEqual(self.notices()[notified:], [notice], self.program.log_tail())

    def assert_page_told(self, text):
        """The main page was sent the text: a signed-in page keeps it in history.json
        (the page suites' history tests), where the user finds it again."""
        self.desk.wait_until(lambda: text in self.page_events("transcription-result"), 5.0,
                             f"the main page to be sent {text!r}")


class SavedWindowClosed(PasteTargetCase):
    def close(self, target):
        """The window dictated into goes; another program's window is in front then."""
        target.close()
        self.entry.focus()

    def closed_while_speaking(self, target):
        target.focus()
        hold_and_speak(self.desk, self.program, PUSH_TO_TALK, speech(self.desk, SENTENCE, "sentence"),
                       once_recording=lambda: self.close(target))
        return SENTENCE

    def closed_while_the_reply_is_on_its_way(self, target):
        self.cloud.script("/transcribe", json={"text": OTHER_SENTENCE, "raw_text": OTHER_SENTENCE,
                                               "processing_time_ms": 5, "commands": []}, delay_ms=2000)
        uploads = len(self.cloud.requests("/transcribe"))
        target.focus()
        hold_and_speak(self.desk, self.program, PUSH_TO_TALK, speech(self.desk, OTHER_SENTENCE, "other"))
        self.cloud.requests("/transcribe", count=uploads + 1)
        self.close(target)
        return OTHER_SENTENCE

    def closed_while_the_instruction_is_spoken(self, target):
        target.command(f"set {SELECTED}")
        target.command(f"select 0 {len(SELECTED)}")
        target.focus()
        speak_instruction(self.desk, self.program, speech(self.desk, INSTRUCTION, "instruction"),
                          while_speaking=lambda: self.close(target))
        return transformed(SELECTED)

    def test_the_text_stays_on_the_clipboard_when_the_window_dictated_into_was_closed(self):
        program = self.start_with_inspector()
        self.record_page_events("transcription-result")
        # (what, the gesture that closes the window and returns the text, whether the pages get it as a dictation)
        cases = [("dictation, closed while speaking", self.closed_while_speaking, True),
                 ("dictation, closed while the reply is on its way", self.closed_while_the_reply_is_on_its_way, True),
                 ("command mode, closed while the instruction is spoken", self.closed_while_the_instruction_is_spoken,
                  False)]
        for number, (what, close_during, dictated) in enumerate(cases):
            with self.subTest(what):
                target = EntryWindow(self.desk, test_dictation.ENTRY_WINDOW, title=f"Dictated into {number}")
                self.addCleanup(target.stop)
                self.entry.command("set ")
                after, notified = len(program.log_lines()), len(self.notices())
                text = close_during(target)
                self.wait_for_outcome(after, (self.entry, ""), notice=CLOSED_NOTICE, notified=notified)
                self.assert_left_on_the_clipboard(text, CLOSED_NOTICE, after, notified, (self.entry, ""))
                if dictated:
                    self.assert_page_told(text)


class CommandModeSelection(PasteTargetCase):
    def test_the_selection_read_at_the_start_is_transformed_and_pasted_back_where_it_was(self):
        program = self.start_program()
        first, second = self.entry, EntryWindow(self.desk, test_dictation.ENTRY_WINDOW, title="Second entry window")
        self.addCleanup(second.stop)
        instruction = speech(self.desk, INSTRUCTION, "instruction")
        before_selection = "note: "
        # (what, text of the second entry, what the user selects in it while speaking)
        cases = [("the second window focused while speaking", "keep this line", None),
                 ("text selected in the second window while speaking", "select these words", (0, 6))]
        for what, second_text, second_selection in cases:
            with self.subTest(what):
                first.command(f"set {before_selection}{SELECTED}")
                first.command(f"select {len(before_selection)} {len(before_selection) + len(SELECTED)}")
                second.command(f"set {second_text}")
                transforms = len(self.cloud.requests("/transform"))
                after, notified = len(program.log_lines()), len(self.notices())
                first.focus()

                def turn_to_the_second():
                    second.focus()
                    if second_selection:
                        second.command("select {} {}".format(*second_selection))
                speak_instruction(self.desk, program, instruction, while_speaking=turn_to_the_second)
                self.wait_for_outcome(after, (first, before_selection + SELECTED), (second, second_text),
                                      notice=SELECTION_GONE_NOTICE, notified=notified)
                sent = self.cloud.requests("/transform")[transforms:]
                self.assertEqual([r["json"]["text"] for r in sent], [SELECTED])
                if second_selection:
                    # Selecting in the second entry took the first one's selection away
                    # (GTK drops it with PRIMARY): the result waits on the clipboard.
                    self.assert_left_on_the_clipboard(transformed(SELECTED), SELECTION_GONE_NOTICE, after, notified,
                                                      (first, before_selection + SELECTED))
                else:
                    # The window asks for the text within milliseconds of the paste chord.
                    self.wait_for_text_in(first, before_selection + transformed(SELECTED), timeout=2.0)
                    self.assertEqual(self.desk.active_window(), first.window, "the first window was not brought back")
                second.command("sync")
                self.assertEqual(second.text(), second_text)

        with self.subTest("the stop cue at the second press"):
            first.command(f"set {SELECTED}")
            first.command(f"select 0 {len(SELECTED)}")
            first.focus()
            xdotool(self.desk, "keydown", COMMAND_SHORTCUT)
            try:
                program.wait_capturing()
            finally:
                xdotool(self.desk, "keyup", COMMAND_SHORTCUT)
            self.desk.play_into_mic(instruction)
            # The start's cue has long been played: only what the second press plays is heard.
            with self.desk.listen_to_speaker() as speaker:
                xdotool(self.desk, "key", COMMAND_SHORTCUT)
                self.wait_for_text_in(first, transformed(SELECTED))
            heard = speaker.stats
            start_cue, stop_cue = sound_stats(CUES / "Tink.wav"), sound_stats(CUES / "Purr.wav")
            self.assertTrue(heard.heard(), f"no stop cue was played: {heard}{program.log_tail()}")
            # Purr, the stop cue, is the longer of the two.
            self.assertGreater(heard.sound_duration, start_cue.duration, f"not the stop cue: {heard}")
            self.assertLess(heard.sound_duration, stop_cue.duration + 0.2, f"more than the stop cue: {heard}")


class NothingSelected(PasteTargetCase):
    def press_with_nothing_selected(self, after, pill_expected):
        """Holds the command shortcut until the program has decided; returns what was seen
        meanwhile and, when the pill is expected, until it was gone again: the microphone
        open, the pill shown, the pill hidden."""
        seen = {"microphone": False, "pill": False, "hidden": False}

        def watch(condition):
            def watched():
                seen["microphone"] |= self.program.capturing()
                pill = bool(self.program.indicator_windows(mapped_only=True))
                seen["pill"] |= pill
                seen["hidden"] = seen["pill"] and not pill
                return condition()
            return watched

        def wait(condition, seconds):
            try:
                self.desk.wait_until(watch(condition), seconds, "")
            except DesktopTimeout:
                pass
        xdotool(self.desk, "keydown", COMMAND_SHORTCUT)
        try:
            wait(lambda: self.program.lines_matching(NOTHING_SELECTED_ERROR, after) or seen["microphone"], 10.0)
        finally:
            xdotool(self.desk, "keyup", COMMAND_SHORTCUT)
        if pill_expected:
            # The pill says so for a moment.
            wait(lambda: seen["pill"] or seen["microphone"], 3.0)
            wait(lambda: seen["hidden"] or seen["microphone"], 5.0)
        return seen

    def test_with_nothing_selected_no_recording_starts_and_the_user_is_told(self):
        program = self.start_program(extra_env=test_dictation.INSPECTED)
        overlay = overlay_page(self.desk, INSPECTOR)
        self.addCleanup(overlay.close)
        # Every text the pill shows, however briefly.
        overlay.evaluate("window.shown = []; new MutationObserver(() => window.shown.push(document.body.innerText))"
                         ".observe(document.body, {subtree: true, childList: true, characterData: true}); true")
        self.entry.focus()

        with self.subTest("a GTK entry with its cursor in the text"):
            self.entry.command(f"set {SELECTED}")
            self.entry.command("select 6 6")
            after, notified = len(program.log_lines()), len(self.notices())
            seen = self.press_with_nothing_selected(after, pill_expected=True)
            self.assertFalse(seen["microphone"], "the microphone opened" + program.log_tail())
            program.wait_for_line(NOTHING_SELECTED_ERROR, timeout=1.0, after=after)
            self.assertTrue(seen["pill"], "the pill never showed" + program.log_tail())
            shown = overlay.evaluate("window.shown")
            self.assertTrue(any("Nothing selected" in text for text in shown), f"the pill showed {shown}")
            self.assertTrue(seen["hidden"], "the pill stayed" + program.log_tail())
            self.desk.wait_until(lambda: self.notices()[notified:], 5.0, "the notification")
            self.assertEqual(self.notices()[notified:], [NOTHING_SELECTED_NOTICE], program.log_tail())
            self.assertEqual(self.entry.text(), SELECTED)

        with self.subTest("a terminal in front, another window owning the primary selection"):
            terminal = TerminalRunningCat(self.desk, "xterm")
            self.addCleanup(terminal.stop)
            self.entry.command(f"select 0 {len(SELECTED)}")
            terminal.focus()
            self.assertEqual(self.entry.primary(), SELECTED, "the entry does not own the primary selection")
            after = len(program.log_lines())
            seen = self.press_with_nothing_selected(after, pill_expected=False)
            self.assertFalse(seen["microphone"], "the microphone opened for another window's selection"
                             + program.log_tail())
            program.wait_for_line(NOTHING_SELECTED_ERROR, timeout=1.0, after=after)
            self.assertEqual(terminal.received(), "")
            self.assertTrue(terminal.cat_running())


class MainWindowInFront(PasteTargetCase):
    def test_a_dictation_over_our_main_window_goes_to_the_window_before_it(self):
        wav = speech(self.desk, SENTENCE, "sentence")
        # (what, seconds after the start at which the keys go down; None: once the main window is in front)
        cases = [("the main window came to the front", None), ("1 s after the start", 1.0),
                 ("3 s after the start", 3.0)]
        for what, press_at in cases:
            with self.subTest(what):
                self.entry.command("set ")
                program = self.start_over_the_entry()
                if press_at is None:
                    program.wait_ready()
                    program.wait_main_window_in_front()
                else:
                    # Keys pressed before the shortcut is registered would go to the entry instead.
                    program.wait_for_line(r"^\[Quendrava\] Started!")
                    time.sleep(max(0.0, program.started_at + press_at - time.monotonic()))
                after = len(program.log_lines())
                hold_and_speak(self.desk, program, PUSH_TO_TALK, wav)
                program.wait_for_line(PASTED, after=after)
                # The window asks for the text within milliseconds of the paste chord.
                self.wait_for_text_in(self.entry, SENTENCE, timeout=2.0)


class NoOtherWindow(PasteTargetCase):
    entry_at_start = False

    def test_with_only_our_main_window_ever_in_front_the_text_stays_on_the_clipboard(self):
        program = self.start_program()
        program.wait_main_window_in_front()
        hold_and_speak(self.desk, program, PUSH_TO_TALK, speech(self.desk, SENTENCE, "sentence"))
        self.wait_for_outcome(0, notice=NO_WINDOW_NOTICE)
        # Opened only now, to read the clipboard: the program has decided by then.
        reader = EntryWindow(self.desk, test_dictation.ENTRY_WINDOW, title="Clipboard reader")
        self.addCleanup(reader.stop)
        self.assert_left_on_the_clipboard(SENTENCE, NO_WINDOW_NOTICE, 0, 0, (reader, ""))


if __name__ == "__main__":
    test_dictation.PROGRAM, test_dictation.ENTRY_WINDOW, test_dictation.GRAB_HOLDER = sys.argv[1:4]
    enter_private_network()
    unittest.main(argv=[sys.argv[0], *sys.argv[4:]], verbosity=2)
