"""The timing a user makes, end to end in the real program: taps shorter than the
minimum hold, a second dictation right after the first, a press while the previous
one is still processing, command mode with nothing said, and shortcut changes made
while a hold is held.

    python3 test_dictation_timing.py <quendrava> <entry_window> <grab_holder> [TestClass ...]
"""

import shutil
import sys
import time
import unittest
from pathlib import Path

from dictation_desktop import SENTENCE, enter_private_network, speech, user_keys, xdotool
from test_dictation import PUSH_TO_TALK, DictationCase
import test_dictation

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "pages"))
from pixels import region_colours  # noqa: E402
from harness.shots import shots_folder

# A user's quick tap: shorter than the 100 ms a hold must last to dictate.
TAP_SECONDS = 0.05
HOLD = "hold:ctrl+alt"
FN_KEYCODE = "93"
# Screenshots worth a look after a run.
SHOTS = shots_folder("timing")


class TimingCase(DictationCase):
    def idle_after_a_tap(self, program):
        """Within 1 s of the tap, no stream on the microphone and no pill on screen,
        and it stays so."""
        def idle():
            return not program.capturing() and not program.indicator_windows(mapped_only=True)
        self.desk.wait_until(idle, 1.0, "the microphone closed and the pill hidden")
        time.sleep(0.5)  # nothing reopens it later
        self.assertTrue(idle(), "the recording came back after the tap")

    def tap(self, keys):
        user_keys(self.desk, "key", "--hold", str(TAP_SECONDS), keys)


class ShortTaps(TimingCase):
    def test_a_50ms_modifier_hold_tap_ends_its_recording_and_the_next_hold_dictates(self):
        program = self.start_program(settings={"dictate_shortcut": HOLD})
        program.wait_for_line(r"^\[ModHold\] Watching for modifier flags: 0xC0000$")
        self.entry.focus()
        self.tap("ctrl+alt")
        program.wait_for_line(r"^\[ModHold\] Pressed — start recording$")
        self.idle_after_a_tap(program)
        program.wait_for_line(r"^\[ModHold\] Released after \d+ms — too short, recording dropped$")
        self.assertEqual(self.cloud.requests(), [], "the tap's clip was uploaded")

        self.dictate(speech(self.desk, SENTENCE, "sentence"), keys="ctrl+alt", keyboard=user_keys)
        self.entry.wait_for_text(SENTENCE)
        upload = self.cloud.requests("/transcribe", count=1)[0]
        audio = next(part for part in upload["parts"] if part["name"] == "audio")
        seconds = audio["wav"]["frames"] / audio["wav"]["rate"]
        self.assertLess(seconds, 15, "the upload held the tap's recording too")

    def test_a_50ms_fn_tap_ends_its_recording(self):
        self.desk.run(["xmodmap", "-e", f"keycode {FN_KEYCODE} = XF86Fn"], check=True)
        program = self.start_program()
        self.entry.focus()
        self.tap("XF86Fn")
        program.wait_for_line(r"^\[Fn PTT\] Pressed — start recording \(mode: normal\)$")
        self.idle_after_a_tap(program)
        program.wait_for_line(r"^\[Fn PTT\] Released after \d+ms — too short, recording dropped$")


class BackToBack(TimingCase):
    def test_a_dictation_started_right_after_the_first_text_keeps_its_pill(self):
        program = self.start_program()
        self.dictate(speech(self.desk, SENTENCE, "sentence"))
        self.entry.wait_for_text(SENTENCE)
        time.sleep(0.3)  # the user presses again 300 ms after the text appeared
        xdotool(self.desk, "keydown", PUSH_TO_TALK)
        pressed = time.monotonic()
        try:
            program.wait_capturing()
            # The first dictation's 800 ms hide is due well within this second.
            time.sleep(max(0.0, 1.0 - (time.monotonic() - pressed)))
            self.assertTrue(program.indicator_windows(mapped_only=True),
                            "the pill is gone 1 s into the second recording")
        finally:
            xdotool(self.desk, "keyup", PUSH_TO_TALK)


class PressWhileProcessing(TimingCase):
    def pill_shows_busy(self, program):
        """Whether a mapped pill is drawn with the amber of a refused press."""
        for window in program.indicator_windows(mapped_only=True):
            shot = self.desk.dir / f"pill-{window}.png"
            self.desk.run(["import", "-window", str(window), str(shot)], check=True)
            amber = sum(n for (r, g, b), n in region_colours(shot, 0, 0, 160, 34).items()
                        if r > 200 and 150 < g < 215 and b < 90)
            if amber >= 20:
                SHOTS.mkdir(parents=True, exist_ok=True)
                shutil.copy(shot, SHOTS / "pill-refused.png")
                return True
        return False

    def test_a_press_during_a_slow_reply_is_refused_aloud_and_opens_no_microphone(self):
        program = self.start_program()
        self.cloud.script("/transcribe", json={"text": "late", "processing_time_ms": 5}, delay_ms=10000)
        self.dictate(speech(self.desk, SENTENCE, "sentence"))
        program.wait_for_line(r"^\[PTT\] Release — stop \+ transcribe \+ inject$")
        self.cloud.requests("/transcribe", count=1)  # the reply is on its way
        after = len(program.log_lines())
        xdotool(self.desk, "keydown", PUSH_TO_TALK)
        try:
            program.wait_for_line(r"^\[PTT\] Blocked — previous transcription still processing$", after=after)
            self.assertFalse(program.capturing(), "the refused press opened the microphone")
            self.desk.wait_until(lambda: self.pill_shows_busy(program), 1.0, "the pill to show the refusal")
        finally:
            xdotool(self.desk, "keyup", PUSH_TO_TALK)
        self.entry.wait_for_text("late", timeout=20)


class SilentCommand(TimingCase):
    def test_command_mode_with_nothing_said_keeps_the_selection(self):
        program = self.start_program()
        selected = "please send me the report"
        self.entry.command(f"set {selected}")
        self.entry.command(f"select 0 {len(selected)}")
        xdotool(self.desk, "keydown", "ctrl+shift+e")
        try:
            program.wait_capturing()
        finally:
            xdotool(self.desk, "keyup", "ctrl+shift+e")
        time.sleep(1.0)  # the user says nothing
        xdotool(self.desk, "key", "ctrl+shift+e")
        program.wait_for_line(r"^\[Command\] No instruction heard — the selection is left as it was$")
        self.assertEqual([r["path"] for r in self.cloud.requests()], ["/transcribe/raw"])
        self.assertEqual(self.entry.text(), selected)
        self.desk.wait_until(lambda: not program.indicator_windows(mapped_only=True), 2.0, "the pill to hide")


class ShortcutChanges(TimingCase):
    def test_a_hold_or_fn_command_shortcut_is_refused_and_nothing_changes(self):
        self.start_with_inspector()
        for shortcut in ("hold:ctrl+alt", "fn"):
            with self.subTest(shortcut):
                answer = self.invoke("change_shortcut", f"{{action: 'command', shortcutStr: {shortcut!r}}}")
                self.assertIn("Command mode needs a key combination", answer.get("error", ""), answer)
        self.assertEqual(self.invoke("get_shortcuts", "{}")["ok"]["command"], "ctrl+shift+KeyE")

    def test_a_hold_held_while_a_shortcut_is_captured_starts_nothing_and_leaves_nothing_running(self):
        program = self.start_with_inspector(settings={"dictate_shortcut": HOLD})
        self.assertEqual(self.invoke("suspend_shortcuts", "{}"), {"ok": None})
        self.entry.focus()
        user_keys(self.desk, "keydown", "ctrl+alt")
        try:
            program.wait_for_line(r"^\[ModHold\] PRESSED \(flags=0xC0000\)$")
            self.assertEqual(self.invoke("resume_shortcuts", "{}"), {"ok": None})  # Cancel, keys still held
        finally:
            user_keys(self.desk, "keyup", "ctrl+alt")
        self.idle_after_a_tap(program)
        self.assertNotIn("[ModHold] Pressed — start recording", program.log())

    def test_a_command_shortcut_that_fails_at_start_falls_back_alone(self):
        # Stored by an earlier version that took it: the dictation shortcut must still work.
        program = self.start_program(settings={"dictate_shortcut": "alt+shift+KeyD", "command_shortcut": "hold:ctrl"})
        program.wait_for_line(r"^\[Shortcut\] Failed to register: Bad command shortcut: .* — falling back to defaults$")
        program.wait_for_line(r"^\[Shortcut\] Registered command: ctrl\+shift\+KeyE$")
        self.dictate(speech(self.desk, SENTENCE, "sentence"), keys="alt+shift+d")
        self.entry.wait_for_text(SENTENCE)


if __name__ == "__main__":
    test_dictation.PROGRAM, test_dictation.ENTRY_WINDOW, test_dictation.GRAB_HOLDER = sys.argv[1:4]
    enter_private_network()
    unittest.main(argv=[sys.argv[0], *sys.argv[4:]], verbosity=2)
