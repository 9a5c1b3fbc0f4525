"""What the user switched off in the settings, the real program does not do: no
cue sounds on the speaker, no pill on screen, no paste (the text waits on the
clipboard), and with the on-device engine chosen and no model, no audio leaves
the machine.

    python3 test_settings_followed.py <quendrava> <entry_window> <grab_holder> [TestClass ...]
"""

import sys
import unittest

from dictation_desktop import (INSTRUCTION, SENTENCE, Program, speak_instruction, enter_private_network, speech,
                               xdotool)
from test_dictation import PUSH_TO_TALK, DictationCase
import test_dictation


class SwitchedOff(DictationCase):
    def dictate_watching(self, program):
        """One dictation; whether the pill was ever mapped while it ran and what the
        speaker played meanwhile."""
        wav = speech(self.desk, SENTENCE, "sentence")
        pill_seen = False
        with self.desk.listen_to_speaker() as speaker:
            self.entry.focus()
            xdotool(self.desk, "keydown", PUSH_TO_TALK)
            try:
                program.wait_capturing()
                self.desk.play_into_mic(wav)
                pill_seen = bool(program.indicator_windows(mapped_only=True))
            finally:
                xdotool(self.desk, "keyup", PUSH_TO_TALK)
            program.wait_for_line(r"^\[PTT\] Done in \d+ms — ready$")
            pill_seen = pill_seen or bool(program.indicator_windows(mapped_only=True))
        return pill_seen, speaker.stats

    def test_no_sounds_and_no_pill_when_both_are_off(self):
        program = self.start_program(settings={"sound_enabled": False, "indicator_enabled": False})
        pill_seen, played = self.dictate_watching(program)
        self.entry.wait_for_text(SENTENCE)
        self.assertFalse(pill_seen, "the pill showed although it is switched off")
        self.assertFalse(played.heard(), f"cue sounds played although they are off: {played}")

    def test_sounds_and_pill_when_on(self):
        # The counterpart: the same watch sees both when they are on.
        program = self.start_program()
        pill_seen, played = self.dictate_watching(program)
        self.assertTrue(pill_seen)
        self.assertTrue(played.heard(), f"no cue sound was heard: {played}")

    def test_with_auto_paste_off_the_text_waits_on_the_clipboard(self):
        program = self.start_program(settings={"auto_inject": False})
        self.dictate(speech(self.desk, SENTENCE, "sentence"))
        program.wait_for_line(r"^\[Inject\] Auto-paste is off — text left on the clipboard$")
        self.assertEqual(self.entry.text(), "")
        self.assertEqual(self.entry.clipboard(), SENTENCE)

    def test_local_engine_without_a_model_uploads_nothing_and_says_so(self):
        program = self.start_program(settings={"stt_provider": "local"})
        self.dictate(speech(self.desk, SENTENCE, "sentence"))
        program.wait_for_line(r"^\[Inject\] stop_recording error: Quendrava Local needs its speech model")
        notice = self.desk.wait_for_notification("Quendrava")
        self.assertIn("needs its speech model", notice.body)
        self.assertEqual(self.cloud.requests(), [], "audio was sent with the on-device engine chosen")
        self.assertEqual(self.entry.text(), "")


    def test_local_engine_without_a_model_sends_no_instruction_either(self):
        program = self.start_program(settings={"stt_provider": "local"})
        selected = "please send me the report"
        self.entry.command(f"set {selected}")
        self.entry.command(f"select 0 {len(selected)}")
        speak_instruction(self.desk, program, speech(self.desk, INSTRUCTION, "instruction"))
        program.wait_for_line(r"^Command mode error: Quendrava Local needs its speech model")
        self.assertEqual(self.cloud.requests(), [], "the instruction's audio was sent")
        self.assertEqual(self.entry.text(), selected)

    def test_the_chosen_language_reaches_recognition_on_the_device(self):
        # A code whisper does not know shows where the setting is read: on the device path.
        program = self.start_program(model=True, settings={"language": "xx"})
        program.wait_for_line(r"^\[Startup\] Local STT loaded — on-device mode active$")
        self.dictate(speech(self.desk, SENTENCE, "sentence"))
        program.wait_for_line(r'^\[LocalSTT\] Unknown dictation language "?xx"? — recognising English$')
        self.entry.wait_for_text("Hello world.")


class LaunchAtLogin(DictationCase):
    def test_the_first_start_turns_it_on_and_a_later_off_stands(self):
        program = self.start_program()
        program.wait_for_line(r"^\[Startup\] Autostart enabled — Quendrava will launch on login$")
        entry = self.desk.dir / "config" / "autostart" / "io.quendrava.app.desktop"
        self.assertIn("X-GNOME-Autostart-enabled=true", entry.read_text())
        program.process.stop()

        # The user switches it off (as the page's switch or the desktop's settings do).
        switched_off = entry.read_text().replace("X-GNOME-Autostart-enabled=true", "Hidden=true")
        entry.write_text(switched_off)
        self.program = Program(self.desk, test_dictation.PROGRAM, cloud=self.cloud)
        self.program.wait_ready()
        self.program.wait_for_line(r"^\[Startup\] Autostart left off — switched off by the user$")
        self.assertEqual(entry.read_text(), switched_off)


if __name__ == "__main__":
    test_dictation.PROGRAM, test_dictation.ENTRY_WINDOW, test_dictation.GRAB_HOLDER = sys.argv[1:4]
    enter_private_network()
    unittest.main(argv=[sys.argv[0], *sys.argv[4:]], verbosity=2)
