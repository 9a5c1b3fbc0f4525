"""The test desktop itself: services come up and go away, and each one really works."""

import os
import shutil
import subprocess
import sys
import time
import unittest

from harness.desktop import MIC_SOURCE, TestDesktop
from harness.sound import sound_stats
from harness.waiting import DesktopError

SENTENCE = "the quick brown fox jumps over the lazy dog"


def alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    return True


def processes_using(folder):
    """Pids of every process whose environment points into folder (children included)."""
    marker = f"XDG_RUNTIME_DIR={folder}".encode()
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/environ", "rb") as f:
                if marker in f.read().split(b"\0"):
                    found.append(int(entry))
        except OSError:
            pass  # exited meanwhile, or a kernel thread
    return found


class LifecycleTest(unittest.TestCase):
    def test_stop_leaves_no_process_behind(self):
        desktop = TestDesktop()
        with desktop:
            folder = desktop.dir
            # A spawned command with a child of its own: the whole group must go.
            desktop.spawn(["sh", "-c", "sleep 600 & sleep 600 & wait"], name="sleepers")
            desktop.wait_until(lambda: len(processes_using(folder)) >= len(desktop.pids()) + 2,
                               5, "the sleepers to start")
            pids = desktop.pids()
            self.assertTrue(all(alive(pid) for pid in pids))
        self.assertEqual([pid for pid in pids if alive(pid)], [])
        self.assertEqual(processes_using(folder), [])
        self.assertFalse(folder.exists())
        print(f"\nfull desktop: up {desktop.start_seconds:.2f} s, "
              f"down {desktop.stop_seconds:.2f} s", file=sys.stderr)

    def test_failing_test_body_still_stops_everything_and_keeps_the_logs(self):
        desktop = TestDesktop(audio=False)
        with self.assertRaises(ZeroDivisionError):
            with desktop:
                pids = desktop.pids()
                folder = desktop.dir
                1 / 0
        self.assertEqual([pid for pid in pids if alive(pid)], [])
        self.assertTrue((folder / "logs" / "xvfb.log").exists())
        shutil.rmtree(folder)

    def test_service_that_cannot_start_is_reported_and_the_rest_stopped(self):
        desktop = TestDesktop(screen="not-a-screen")
        with self.assertRaisesRegex(DesktopError, "Xvfb|xvfb"):
            desktop.start()
        self.assertEqual(desktop.pids(), [])
        self.assertEqual(processes_using(desktop.dir), [])
        shutil.rmtree(desktop.dir)

    def test_desktops_side_by_side_are_private(self):
        with TestDesktop(audio=False) as first, TestDesktop(audio=False) as second:
            self.assertNotEqual(first.display, second.display)
            self.assertNotEqual(first.bus_address, second.bus_address)
            first.run(["notify-send", "only-first"], check=True)
            first.wait_for_notification("only-first")
            self.assertEqual(second.notifications(), [])
            for desktop in (first, second):
                env = desktop.env()
                for key in ("HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                            "XDG_RUNTIME_DIR"):
                    self.assertTrue(env[key].startswith(str(desktop.dir)), key)


class DesktopTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.desk = TestDesktop()
        cls.desk.start()

    @classmethod
    def tearDownClass(cls):
        cls.desk.stop()

    def test_windows_are_managed_and_focused(self):
        desk = self.desk
        desk.spawn(["xmessage", "-name", "harness-one", "first window"])
        one = desk.wait_for_window("harness-one")
        desk.spawn(["xmessage", "-name", "harness-two", "second window"])
        two = desk.wait_for_window("harness-two")
        for window in (one, two, one):
            desk.focus_window(window)
            self.assertEqual(desk.active_window(), window)
            self.assertEqual(desk.xprop(window, "_NET_WM_STATE"), "_NET_WM_STATE_FOCUSED")
        # Decorated by xfwm4: it reparented the window and said how large the frame is.
        self.assertRegex(desk.xprop(two, "_NET_FRAME_EXTENTS") or "", r"^\d+, \d+, \d+, \d+$")
        self.assertEqual(desk.xprop(two, "WM_CLASS"), '"harness-two", "Xmessage"')
        self.assertIsNone(desk.xprop(two, "_QUENDRAVA_NOT_SET"))
        x, y, width, height = desk.window_geometry(two)
        self.assertTrue(0 <= x and 0 <= y and x + width <= 1280 and y + height <= 800)
        self.assertGreater(width * height, 0)
        shot = desk.screenshot(desk.dir / "windows.png")
        identify = subprocess.run(["identify", "-format", "%w %h", shot],
                                  capture_output=True, text=True, check=True)
        self.assertEqual(identify.stdout, "1280 800")

    def test_notifications_are_observed_with_their_fields(self):
        desk = self.desk
        cases = [
            (["-a", "harness", "Plain", "plain body"], "Plain", "harness", "plain body", 1),
            (["-a", "harness", "-u", "critical", "Tricky", 'two\nlines, "quotes" & ünïcode'],
             "Tricky", "harness", 'two\nlines, "quotes" & ünïcode', 2),
        ]
        for args, summary, app_name, body, urgency in cases:
            with self.subTest(summary):
                desk.run(["notify-send", *args], check=True)
                seen = desk.wait_for_notification(summary)
                self.assertEqual(seen[:3], (app_name, summary, body))
                self.assertEqual(seen.hints["urgency"], urgency)
        self.assertEqual([n.summary for n in desk.notifications()][-2:], ["Plain", "Tricky"])

    def test_speaker_monitor_tells_sound_from_silence(self):
        desk = self.desk
        self.assertFalse(desk.record_speaker(0.3).heard())
        cue = desk.speak_to_wav("ding", desk.dir / "cue.wav", rate=48000, channels=2)
        with desk.listen_to_speaker() as capture:
            desk.play_on_speaker(cue)
        self.assertTrue(capture.stats.heard())
        self.assertAlmostEqual(capture.stats.sound_duration, sound_stats(cue).sound_duration,
                               delta=0.05)


class MicrophoneTest(unittest.TestCase):
    def test_fresh_desktop_streams_sound_at_once(self):
        # Captures right after start must get every moment they ran, not a late burst.
        # The bounds are the capture's own timestamps, so a slow machine only widens them.
        with TestDesktop(notifications=False) as desk:
            for listen in (desk.listen_to_mic, desk.listen_to_speaker):
                with self.subTest(listen.__name__):
                    spawned = time.monotonic()
                    capture = listen()
                    connected = time.monotonic()
                    time.sleep(0.5)
                    stopping = time.monotonic()
                    quiet = capture.stop()
                    stopped = time.monotonic()
                    self.assertFalse(quiet.heard())
                    self.assertGreaterEqual(quiet.duration, stopping - connected - 0.1)
                    self.assertLessEqual(quiet.duration, stopped - spawned + 0.05)

    def test_speech_played_into_the_mic_is_captured_intact(self):
        for rate, channels in [(16000, 1), (48000, 2)]:
            with self.subTest(rate=rate, channels=channels), \
                    TestDesktop(notifications=False, mic_rate=rate, mic_channels=channels) as desk:
                sources = desk.run(["pactl", "list", "short", "sources"], check=True).stdout
                self.assertRegex(sources, rf"{MIC_SOURCE}\s.*\s{channels}ch {rate}Hz")
                speech = desk.speak_to_wav(SENTENCE, desk.dir / "speech.wav", rate, channels)
                spoken = sound_stats(speech)
                with desk.listen_to_mic() as capture:
                    desk.play_into_mic(speech)
                heard = capture.stats
                self.assertTrue(heard.heard())
                self.assertAlmostEqual(heard.sound_duration, spoken.sound_duration, delta=0.05)
                self.assertAlmostEqual(heard.rms * heard.duration ** 0.5,
                                       spoken.rms * spoken.duration ** 0.5,
                                       delta=0.05 * spoken.rms * spoken.duration ** 0.5)
                self.assertAlmostEqual(heard.peak, spoken.peak, delta=0.02)


if __name__ == "__main__":
    unittest.main(verbosity=2)
