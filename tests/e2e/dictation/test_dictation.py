"""Dictation end to end: the program as a user runs it, in a private desktop and a
private network, with the cloud stand-in recognising real speech on 127.0.0.1.

    python3 test_dictation.py <quendrava> <entry_window> <grab_holder> [TestClass ...]
"""

import re
import sys
import time
import unittest

from harness.desktop import TestDesktop

from dictation_desktop import (INSTRUCTION, OTHER_SENTENCE, SENTENCE, SENTENCES, CloudStandin, EntryWindow,
                               Program, enter_private_network, hold_and_speak, speech, xdotool)

PROGRAM = ENTRY_WINDOW = GRAB_HOLDER = None
PUSH_TO_TALK = "ctrl+shift+space"
EARLIER_CLIPBOARD = "what was on the clipboard before"


class DictationCase(unittest.TestCase):
    """One desktop, stand-in and entry window per test; the program started by the test."""

    desktop_options = {}

    def setUp(self):
        self.desk = TestDesktop(**self.desktop_options)
        self.desk.start()
        self.addCleanup(self._stop_desktop)
        self.cloud = CloudStandin(sentences=SENTENCES).start()
        self.addCleanup(self.cloud.stop)
        self.entry = EntryWindow(self.desk, ENTRY_WINDOW)
        self.addCleanup(self.entry.stop)

    def _stop_desktop(self):
        self.program_log = self.program.log() if self.program else ""
        self.desk.stop()

    def run(self, result=None):
        # A failure shows the program's log: the pipeline's lines tell where it stopped.
        result = result or self.defaultTestResult()
        problems = len(result.failures) + len(result.errors)
        self.program, self.program_log = None, ""
        outcome = super().run(result)
        if len(result.failures) + len(result.errors) > problems and self.program_log:
            print(f"\n--- program log of {self.id()} ---\n{self.program_log}", file=sys.stderr)
        return outcome

    def start_program(self, **options):
        self.program = Program(self.desk, PROGRAM, cloud=self.cloud, **options)
        self.program.wait_ready()
        self.entry.focus()
        return self.program

    def assert_log_in_order(self, patterns, after=0):
        """Each regex matches a log line, later than the previous one's."""
        lines = self.program.log_lines()[after:]
        position = 0
        for pattern in patterns:
            regex = re.compile(pattern)
            found = next((i for i in range(position, len(lines)) if regex.search(lines[i])), None)
            self.assertIsNotNone(found, f"no line matching {pattern!r} after line {position}:\n" + "\n".join(lines))
            position = found + 1

    def dictate(self, wav, keys=PUSH_TO_TALK):
        self.entry.focus()
        hold_and_speak(self.desk, self.program, keys, wav)


class CloudPushToTalk(DictationCase):
    def test_sentence_is_typed_into_the_focused_entry_and_the_clipboard_restored(self):
        program = self.start_program()
        self.entry.copy_to_clipboard(EARLIER_CLIPBOARD)
        self.dictate(speech(self.desk, SENTENCE, "sentence"))
        self.entry.wait_for_text(SENTENCE)

        program.wait_for_line(r"^\[Inject\] SUCCESS — text pasted$")
        # The dictated text sits on the clipboard only until the timed restore.
        self.desk.wait_until(lambda: self.entry.clipboard() == EARLIER_CLIPBOARD, 5.0, "the earlier clipboard text")
        self.assert_log_in_order([
            r"^\[PTT\] Hold — start recording$",
            r"^\[PTT\] Release — stop \+ transcribe \+ inject$",
            r"^\[PTT\] Mode: normal \(translate=false, rewrite=false\)$",
            r"^\[Audio\] \d+ samples at 16000Hz \(\d+\.\d+s\)$",
            r"^\[Audio\] Total stop_capture: \d+ms$",
            r"^\[PTT\] Done in \d+ms — ready$",
            rf"^\[Inject\] Got text: {SENTENCE[:50]}$",
            r"^\[Inject\] Refocusing previous app\.\.\.$",
            r"^\[Inject\] Calling keyboard::inject_text\.\.\.$",
            r"^\[keyboard\] Paste simulated successfully$",
            r"^\[Inject\] SUCCESS — text pasted$",
        ])
        upload = self.cloud.requests("/transcribe", count=1)[0]
        audio = next(part for part in upload["parts"] if part["name"] == "audio")
        self.assertEqual((audio["wav"]["rate"], audio["wav"]["channels"]), (16000, 1))
        self.assertEqual([r["path"] for r in self.cloud.requests()], ["/transcribe"],
                         "the program sent requests other than the one transcription")

    def test_second_dictation_appends_after_the_first(self):
        self.start_program()
        self.dictate(speech(self.desk, SENTENCE, "sentence"))
        self.entry.wait_for_text(SENTENCE)
        self.program.wait_for_line(r"^\[PTT\] Done in")
        self.dictate(speech(self.desk, OTHER_SENTENCE, "other"))
        self.entry.wait_for_text(SENTENCE + OTHER_SENTENCE)


class CloudPushToTalkAt48kStereo(DictationCase):
    desktop_options = {"mic_rate": 48000, "mic_channels": 2}

    def test_sentence_from_a_48k_stereo_microphone_is_resampled_and_typed(self):
        program = self.start_program()
        self.dictate(speech(self.desk, SENTENCE, "sentence"))
        self.entry.wait_for_text(SENTENCE)
        program.wait_for_line(r"^\[Audio\] Resample 48000→16000: \d+ms$")
        self.assert_log_in_order([r"^\[Audio\] \d+ samples at 48000Hz", r"^\[PTT\] Done in \d+ms — ready$"])
        upload = self.cloud.requests("/transcribe", count=1)[0]
        audio = next(part for part in upload["parts"] if part["name"] == "audio")
        self.assertEqual((audio["wav"]["rate"], audio["wav"]["channels"]), (16000, 1))


if __name__ == "__main__":
    PROGRAM, ENTRY_WINDOW, GRAB_HOLDER = sys.argv[1:4]
    enter_private_network()
    unittest.main(argv=[sys.argv[0], *sys.argv[4:]], verbosity=2)
