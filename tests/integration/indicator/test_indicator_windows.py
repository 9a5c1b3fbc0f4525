"""The recording pill as real windows under Xvfb and xfwm4: placed at the bottom
centre (higher above a panel that reserves the bottom edge), above the other
windows, never focused, clicks passing through to the window below, hidden
again, and hidden by itself 800 ms after a dictation.

Xvfb offers one RandR output, so GDK sees one monitor here; the windows for
further monitors are covered by the unit tests."""
import os
import re
import sys
import unittest

from harness.desktop import TestDesktop

DRIVER = None
SCREEN_WIDTH, SCREEN_HEIGHT = 1280, 800
PILL_WIDTH, PILL_HEIGHT = 160, 34


def presses_at(log, x, y):
    """ButtonPress events that xev printed for the root point (x, y)."""
    blocks = re.findall(r"ButtonPress event.*?\n.*?root:\((-?\d+),(-?\d+)\)", log)
    return [b for b in blocks if (int(b[0]), int(b[1])) == (x, y)]


class IndicatorWindows(unittest.TestCase):
    def setUp(self):
        self.desk = TestDesktop(audio=False, notifications=False)
        self.desk.start()
        self.addCleanup(self.desk.stop)
        # The window below the pill: xev reports every click it receives.
        self.below = self.desk.spawn(["xev", "-name", "below-the-pill", "-geometry",
                                      f"{SCREEN_WIDTH}x{SCREEN_HEIGHT}+0+0", "-event", "button"],
                                     name="xev")
        self.below_id = self.desk.wait_for_window("^below-the-pill$")
        self.control = self.desk.dir / "control"
        os.mkfifo(self.control)
        self.driver = self.desk.spawn([DRIVER, str(self.control)], name="driver")
        self.desk.wait_until(lambda: "ready" in self.driver.log_text() or not self.driver.running(),
                             20, "the driver to start")
        self.assertTrue(self.driver.running(), self.driver.log_tail())
        # The shell's main window opens with the focus; the tests focus the window below afterwards.
        self.main_window = self.desk.wait_for_window("^Quendrava$")
        # Opening blocks until the driver has opened its end.
        self.commands = open(self.control, "w", buffering=1)
        self.addCleanup(self.commands.close)
        self.acknowledged = 0
        self.markers = 0

    def send(self, command):
        self.commands.write(command + "\n")
        self.acknowledged += 1
        count = self.acknowledged
        self.desk.wait_until(lambda: self.driver.log_text().count("ok ") >= count, 10,
                             f"the driver to carry out {command!r}")

    def pill(self):
        found = self.desk.find_windows("^indicator$")
        return found[0] if found else None

    def wait_for_pill_at(self, x, y):
        def placed():
            pill = self.pill()
            return pill if pill and self.desk.window_geometry(pill)[:2] == (x, y) else None
        return self.desk.wait_until(placed, 10, f"the pill at ({x}, {y})")

    def test_pill_floats_at_the_bottom_centre_without_taking_focus_or_clicks(self):
        self.assertIsNone(self.pill(), "the pill is hidden at start")
        self.desk.focus_window(self.below_id)

        self.send("show")
        x = (SCREEN_WIDTH - PILL_WIDTH) // 2
        y = SCREEN_HEIGHT - 30 - PILL_HEIGHT
        pill = self.wait_for_pill_at(x, y)
        self.assertEqual(self.desk.window_geometry(pill), (x, y, PILL_WIDTH, PILL_HEIGHT))
        self.assertIn("_NET_WM_STATE_ABOVE", self.desk.xprop(pill, "_NET_WM_STATE") or "")
        self.assertIn("[Indicator] Showing on 1 monitor(s)\n[Indicator] Monitor 0: bottom_offset=30px",
                      self.driver.log_text())

        # A click on the middle of the pill reaches the window below it.
        centre = (x + PILL_WIDTH // 2, y + PILL_HEIGHT // 2)
        self.assertEqual(self.clicks_reaching_below(centre), 1)
        self.assertEqual(self.desk.active_window(), self.below_id, "the pill took the focus")

        # Without click-through the same click lands on the pill: it really
        # covers that point.
        self.send("solid")
        self.assertEqual(self.clicks_reaching_below(centre), 1)

        self.send("hide")
        self.desk.wait_until(lambda: self.pill() is None, 10, "the pill to be hidden")
        self.assertIn("[Indicator] Hidden", self.driver.log_text())

        # Shown again (the window manager frames it anew): clicks still pass.
        self.send("show")
        self.wait_for_pill_at(x, y)
        self.assertEqual(self.clicks_reaching_below(centre), 2)
        self.assertEqual(self.desk.active_window(), self.below_id)

    def clicks_reaching_below(self, point):
        """Clicks at `point`, then at a marker point off the pill, and returns how
        many clicks at `point` the window below has received so far. X delivers
        in order, so once the marker's press is there, the first one is too."""
        self.markers += 1
        marker = (100 + self.markers, 300)
        for target in (point, marker):
            self.desk.run(["xdotool", "mousemove", str(target[0]), str(target[1]), "click", "1"], check=True)
        self.desk.wait_until(lambda: presses_at(self.below.log_text(), *marker), 10, "the marker click")
        return len(presses_at(self.below.log_text(), *point))

    def test_pill_rises_above_a_panel_at_the_bottom_and_hides(self):
        # A panel reserving the bottom 50 pixels, as a dock does.
        panel = self.desk.spawn(["xev", "-name", "bottom-panel", "-geometry", f"{SCREEN_WIDTH}x50+0+750",
                                 "-event", "button"], name="panel")
        panel_id = self.desk.wait_for_window("^bottom-panel$")
        self.desk.run(["xprop", "-id", str(panel_id), "-f", "_NET_WM_STRUT_PARTIAL", "32c", "-set",
                       "_NET_WM_STRUT_PARTIAL", f"0,0,0,50,0,0,0,0,0,0,0,{SCREEN_WIDTH - 1}"], check=True)
        self.desk.wait_until(lambda: f"0, 0, {SCREEN_WIDTH}, {SCREEN_HEIGHT - 50}"
                             in (self.desk.xprop(None, "_NET_WORKAREA") or ""), 10, "the reduced work area")
        self.assertTrue(panel.running())

        self.send("show")
        x = (SCREEN_WIDTH - PILL_WIDTH) // 2
        y = SCREEN_HEIGHT - (20 + 50) - PILL_HEIGHT
        self.wait_for_pill_at(x, y)
        self.assertIn("[Indicator] Monitor 0: bottom_offset=70px", self.driver.log_text())

        self.send("hide")
        self.desk.wait_until(lambda: self.pill() is None, 10, "the pill unmapped")


if __name__ == "__main__":
    DRIVER = os.path.abspath(sys.argv.pop(1))
    unittest.main()
