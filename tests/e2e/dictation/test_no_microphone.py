"""A sound server with no input source at all, as when the only headset is unplugged:
the program started that way, and the source gone while it sat idle. A press fails
that dictation with one notification, and the next press once a microphone is back
dictates without a restart.

    python3 test_no_microphone.py <quendrava> <entry_window> <grab_holder> [TestClass ...]
"""

import sys
import time
import unittest

from harness.desktop import MIC_SINK, MIC_SOURCE, SPEAKER, SPEAKER_CHANNELS, SPEAKER_RATE

from dictation_desktop import SENTENCE, enter_private_network, speech, xdotool
from test_dictation import PUSH_TO_TALK, DictationCase
import test_dictation

NO_MICROPHONE = "No microphone found: connect one, then dictate again."
# Every module that provides a source: the microphone and the monitors of both null sinks.
SOURCE_MODULES = ("module-remap-source", "module-null-sink")


class MicrophoneUnplugged(DictationCase):
    def unplug_every_source(self):
        modules = self.desk.run(["pactl", "list", "short", "modules"], check=True).stdout.splitlines()
        # The remap source first: it leans on the microphone sink's monitor.
        ordered = sorted((line.split("\t") for line in modules if any(m in line for m in SOURCE_MODULES)),
                         key=lambda fields: fields[1] != "module-remap-source")
        for fields in ordered:
            self.desk.run(["pactl", "unload-module", fields[0]], check=True)
        self.assertEqual(self.desk.run(["pactl", "list", "short", "sources"], check=True).stdout.strip(), "")
        self.assertEqual(self.desk.run(["pactl", "get-default-source"]).stdout.strip(), "(null)")

    def plug_the_microphone_back(self):
        desk = self.desk
        desk.run(["pactl", "load-module", "module-null-sink", f"sink_name={SPEAKER}", f"rate={SPEAKER_RATE}",
                  f"channels={SPEAKER_CHANNELS}"], check=True)
        desk.run(["pactl", "load-module", "module-null-sink", f"sink_name={MIC_SINK}", f"rate={desk.mic_rate}",
                  f"channels={desk.mic_channels}"], check=True)
        desk.run(["pactl", "load-module", "module-remap-source", f"source_name={MIC_SOURCE}",
                  f"master={MIC_SINK}.monitor"], check=True)
        desk.run(["pactl", "set-default-sink", SPEAKER], check=True)
        desk.run(["pactl", "set-default-source", MIC_SOURCE], check=True)
        # The harness's own feed, so that the new microphone streams steadily as at start-up.
        desk._feed_silence(MIC_SINK, desk.mic_rate, desk.mic_channels)

    def no_microphone_notifications(self):
        return [n for n in self.desk.notifications() if n.body == NO_MICROPHONE]

    def press_with_no_source(self, program):
        """One push-to-talk press and release; the figure is the time from the press
        to the failure's log line."""
        after = len(program.log_lines())
        self.entry.focus()
        pressed = time.monotonic()
        xdotool(self.desk, "keydown", PUSH_TO_TALK)
        try:
            program.wait_for_line(r"^Failed to start: No input device available$", after=after)
            refused_after = time.monotonic() - pressed
        finally:
            xdotool(self.desk, "keyup", PUSH_TO_TALK)
        print(f"\nfigure: press to refusal with no source: {refused_after * 1000:.0f} ms", file=sys.stderr)
        # Looked for by its text: other suites on this machine run stand-ins named
        # like the conflicting applications, which this program warns about too.
        self.desk.wait_until(self.no_microphone_notifications, 5.0, "the no-microphone notification")
        self.assertFalse(program.indicator_windows(mapped_only=True), "the pill is shown for a failed start")
        self.assertTrue(program.process.running())

    def dictates_once_the_microphone_is_back(self, program):
        self.plug_the_microphone_back()
        self.dictate(speech(self.desk, SENTENCE, "sentence"))
        self.entry.wait_for_text(SENTENCE)
        self.assertTrue(program.process.running())
        # By now a second notification of the one failed press would have come.
        self.assertEqual(len(self.no_microphone_notifications()), 1, self.desk.notifications())

    def test_started_without_a_source(self):
        self.unplug_every_source()
        program = self.start_program()
        self.press_with_no_source(program)
        self.dictates_once_the_microphone_is_back(program)

    def test_source_gone_while_idle(self):
        program = self.start_program()
        self.dictate(speech(self.desk, SENTENCE, "sentence"))
        self.entry.wait_for_text(SENTENCE)
        self.entry.command("set ")
        self.unplug_every_source()
        self.press_with_no_source(program)
        self.dictates_once_the_microphone_is_back(program)


if __name__ == "__main__":
    test_dictation.PROGRAM, test_dictation.ENTRY_WINDOW, test_dictation.GRAB_HOLDER = sys.argv[1:4]
    enter_private_network()
    unittest.main(argv=[sys.argv[0], *sys.argv[4:]], verbosity=2)
