"""Dictations that fail, end to end in the real program: a reply far longer than
the speech, service errors whose body is not the service's error record, and a
microphone that goes away while the keys are held. Each fails with a line that
says why, pastes nothing and posts exactly one notification; the next dictation
works.

    python3 test_failures.py <quendrava> <entry_window> <grab_holder> [TestClass ...]
"""

import sys
import time
import unittest

from dictation_desktop import SENTENCE, enter_private_network, speech, xdotool
from test_dictation import EARLIER_CLIPBOARD, PUSH_TO_TALK, DictationCase
import test_dictation
import test_no_microphone

# Five megabytes of text for a few seconds of speech.
HUGE_TEXT = "word " * (1 << 20)
STOP_ERROR = r"^\[Inject\] stop_recording error: "


def resident_kib(pid):
    status = open(f"/proc/{pid}/status").read()
    return int(status.split("VmRSS:")[1].split()[0])


class FailureCase(DictationCase):
    def dictate_and_fail(self, error_line):
        """One dictation of the sentence that must fail with `error_line` (a regex
        after the stop's error prefix); returns the line and the notification it posted."""
        after = len(self.program.log_lines())
        notified = len(self.quendrava_notifications())
        self.dictate(speech(self.desk, SENTENCE, "sentence"))
        line = self.program.wait_for_line(STOP_ERROR + error_line, after=after)
        self.desk.wait_until(lambda: len(self.quendrava_notifications()) > notified, 5.0, "the failure's notification")
        return line, self.quendrava_notifications()[notified]

    def assert_nothing_pasted_and_next_dictation_works(self, notifications):
        """Nothing reached the entry or the clipboard; the next dictation pastes, and
        by then a second notification of a failed one would have come: there are
        still `notifications`."""
        self.assertEqual(self.entry.text(), "")
        self.assertEqual(self.entry.clipboard(), EARLIER_CLIPBOARD)
        self.dictate(speech(self.desk, SENTENCE, "again"))
        self.entry.wait_for_text(SENTENCE)
        self.assertEqual(len(self.quendrava_notifications()), notifications,
                         [n.body for n in self.quendrava_notifications()])


class HugeReply(FailureCase):
    def test_a_five_megabyte_reply_pastes_nothing_and_says_why(self):
        program = self.start_program()
        self.entry.copy_to_clipboard(EARLIER_CLIPBOARD)
        self.cloud.script("/transcribe", json={"text": HUGE_TEXT, "commands": []})
        before = resident_kib(program.pid)
        line, notification = self.dictate_and_fail(r"reply too large: over \d+ bytes \(HTTP 200\)$")
        print(f"\n{line}\nfigure: resident memory {before} KiB before, {resident_kib(program.pid)} KiB after",
              file=sys.stderr)
        self.assertIn("far more text than was said", notification.body)
        self.assert_nothing_pasted_and_next_dictation_works(1)
        history = program.data_dir / "history.json"
        if history.exists():
            self.assertNotIn("word word word", history.read_text())


class ServiceErrors(FailureCase):
    def test_each_error_line_names_the_status_and_what_the_service_said(self):
        cases = [
            # (status, reply, the stop's error line, words of the notification)
            (500, {"raw": "Internal Server Error", "content_type": "text/plain"},
             r"HTTP 500: Internal Server Error$", "speech service failed"),
            (429, {"raw": "<html>\n<body>Too Many Requests</body>\n</html>", "content_type": "text/html"},
             r"HTTP 429: <html> <body>Too Many Requests</body> </html>$", "speech service failed"),
            (401, {"json": {"error": "Invalid token"}}, r"Invalid token \(HTTP 401\)$", "refused your sign-in"),
        ]
        self.start_program()
        self.entry.copy_to_clipboard(EARLIER_CLIPBOARD)
        for number, (status, reply, error_line, words) in enumerate(cases):
            with self.subTest(status=status):
                self.cloud.script("/transcribe", status=status, **reply)
                _, notification = self.dictate_and_fail(error_line)
                self.assertIn(words, notification.body)
                self.assertEqual(len(self.quendrava_notifications()), number + 1)
        self.assertNotIn("missing field `error`", self.program.log())
        self.assert_nothing_pasted_and_next_dictation_works(len(cases))


class MicrophoneLostWhileRecording(FailureCase):
    # The sound server's sources go and come back as in the unplugging suite.
    unplug_every_source = test_no_microphone.MicrophoneUnplugged.unplug_every_source
    plug_the_microphone_back = test_no_microphone.MicrophoneUnplugged.plug_the_microphone_back

    def test_sources_unloaded_mid_recording_fail_the_dictation_with_one_notification(self):
        program = self.start_program()
        self.entry.copy_to_clipboard(EARLIER_CLIPBOARD)
        # The first half of the sentence reaches the microphone, then the device goes.
        spoken = self.desk.speak_to_wav(SENTENCE, self.desk.dir / "half.wav", rate=self.desk.mic_rate,
                                        channels=self.desk.mic_channels)
        half = self.desk.dir / "first-half.wav"
        self.desk.run(["sox", str(spoken), str(half), "trim", "0", "1.5"], check=True)
        self.entry.focus()
        xdotool(self.desk, "keydown", PUSH_TO_TALK)
        try:
            program.wait_capturing()
            self.desk.play_into_mic(half)
            self.unplug_every_source()
            time.sleep(1.5)  # the user goes on speaking into the lost microphone
        finally:
            xdotool(self.desk, "keyup", PUSH_TO_TALK)
        line = program.wait_for_line(STOP_ERROR + r"Microphone (lost during the recording|stopped delivering)")
        print(f"\n{line}", file=sys.stderr)
        self.desk.wait_until(self.quendrava_notifications, 5.0, "the failure's notification")
        self.assertIn("microphone stopped during the recording", self.quendrava_notifications()[0].body)
        self.assertEqual(self.cloud.requests("/transcribe"), [], "the lost recording was uploaded")
        self.assertEqual(self.entry.text(), "")

        self.plug_the_microphone_back()
        self.assert_nothing_pasted_and_next_dictation_works(1)


if __name__ == "__main__":
    test_dictation.PROGRAM, test_dictation.ENTRY_WINDOW, test_dictation.GRAB_HOLDER = sys.argv[1:4]
    enter_private_network()
    unittest.main(argv=[sys.argv[0], *sys.argv[4:]], verbosity=2)
