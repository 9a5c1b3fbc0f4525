"""The cue sounds reach the speaker, and failed pastes end in the hint and
the notification on a real desktop.

Usage: cues_and_hints_test.py <cue_player> <injection_probe>"""

import json
import sys
import time
import unittest

from harness.desktop import TestDesktop

CUE_PLAYER = None
INJECTION_PROBE = None
HINT = "Enable Accessibility for auto-paste. Until then, use Cmd+V."


class CueSounds(unittest.TestCase):
    def test_each_cue_plays_on_the_speaker_and_its_player_is_collected(self):
        with TestDesktop(notifications=False) as desk:
            for name in ("Tink", "Purr"):
                with self.subTest(cue=name):
                    with desk.listen_to_speaker() as capture:
                        result = desk.run([CUE_PLAYER, name], timeout=20)
                    stats = capture.stop()
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.assertTrue(stats.heard(), f"speaker stayed silent: {stats}")
                    self.assertLess(stats.sound_duration, 1.0)
                    # The files peak near 0.7; PulseAudio's half volume scales that to about 0.1.
                    self.assertLess(stats.peak, 0.3, "cue not played at half volume")

    def test_an_unknown_cue_starts_nothing(self):
        with TestDesktop(notifications=False) as desk:
            result = desk.run([CUE_PLAYER, "../Tink"], timeout=20)
            self.assertEqual(result.returncode, 3)


class FailedPastes(unittest.TestCase):
    def test_third_failure_in_a_row_opens_settings_and_notifies_once(self):
        with TestDesktop(audio=False) as desk:
            result = desk.run([INJECTION_PROBE, "first", "second", "third", "fourth"], timeout=30)
            self.assertEqual(result.returncode, 0, result.stderr)
            lines = result.stdout.splitlines()
            events = [json.loads(line) for line in lines if line.startswith("{")]
            self.assertEqual(events, [
                {"name": "injection-failed", "payload": "first"},
                {"name": "injection-failed", "payload": "second"},
                {"name": "injection-failed", "payload": "third"},
                {"name": "accessibility-required", "payload": ""},
                {"name": "injection-failed", "payload": "fourth"},
            ])
            # Every paste without permission opens the settings, and the hint once more.
            self.assertEqual([l for l in lines if l.startswith("opened ")], ["opened accessibility"] * 5)
            for count in (1, 2, 3, 4):
                self.assertIn(f"[Inject] Paste failed (count: {count}) — text on clipboard, Cmd+V to paste",
                              result.stderr)
            self.assertEqual(result.stderr.count("[Inject] First-time hint: opening Accessibility settings"), 1)

            notification = desk.wait_for_notification("Quendrava")
            self.assertEqual(notification.body, HINT)
            time.sleep(0.3)  # a second notification would have arrived by now
            self.assertEqual([n.body for n in desk.notifications()], [HINT])


if __name__ == "__main__":
    INJECTION_PROBE = sys.argv.pop()
    CUE_PLAYER = sys.argv.pop()
    unittest.main()
