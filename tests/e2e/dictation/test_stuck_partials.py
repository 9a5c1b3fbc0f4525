"""A release stops the recording at once while partial transcriptions are stuck
at the cloud: the program as built, with a page that keeps stream_chunk calls in
flight, against a stand-in whose /transcribe/raw answers only after 30 s.

    python3 test_stuck_partials.py <quendrava_with_partials_pages> <entry_window> <grab_holder>
"""

import sys
import time
import unittest

from test_dictation import PUSH_TO_TALK, DictationCase
import test_dictation
from dictation_desktop import SENTENCE, enter_private_network, speech, xdotool

STUCK_PARTIALS = 6


class StuckPartials(DictationCase):
    def test_release_stops_the_recording_while_partials_are_stuck(self):
        program = self.start_program()
        self.cloud.script("/transcribe/raw", times=None, delay_ms=30000, json={"text": "too late"})
        wav = speech(self.desk, SENTENCE, "sentence")
        self.entry.focus()
        xdotool(self.desk, "keydown", PUSH_TO_TALK)
        try:
            program.wait_capturing()
            self.desk.play_into_mic(wav)
            # Partials are sent once 3 s of audio are in: wait until several hang at the stand-in.
            self.cloud.requests("/transcribe/raw", count=STUCK_PARTIALS, timeout_ms=20000)
        finally:
            after = len(program.log_lines())
            xdotool(self.desk, "keyup", PUSH_TO_TALK)
            released = time.monotonic()
        program.wait_for_line(r"^\[PTT\] Release — stop \+ transcribe \+ inject$", after=after, timeout=5.0)
        program.wait_for_line(r"^\[PTT\] Mode: normal", after=after, timeout=5.0)
        self.desk.wait_until(lambda: not program.capturing(), 5.0, "the microphone to close")
        self.entry.wait_for_text(SENTENCE, timeout=20.0)
        program.wait_for_line(r"^\[PTT\] Done in \d+ms — ready$", after=after)
        self.desk.wait_until(lambda: not program.indicator_windows(mapped_only=True), 5.0, "the timed hide")
        # All of this happened while the partials were still waiting for their answers.
        self.assertLess(time.monotonic() - released, 25.0)
        answered = [line for line in program.log_lines() if line.startswith("Streaming chunk error")]
        self.assertEqual(answered, [], "no partial had an answer yet")
        self.assertGreaterEqual(len(self.cloud.requests("/transcribe/raw")), STUCK_PARTIALS)


if __name__ == "__main__":
    test_dictation.PROGRAM, test_dictation.ENTRY_WINDOW, test_dictation.GRAB_HOLDER = sys.argv[1:4]
    enter_private_network()
    unittest.main(argv=[sys.argv[0], *sys.argv[4:]], verbosity=2)
