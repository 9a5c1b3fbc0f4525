"""A new user on a desktop without a microphone, with the keyboard, in the program's
own WebKitGTK windows: onboarding says why the microphone fails and lets the user
go on without it; the shortcut capture is left by Escape and by Tab; muted text is
readable and a focused input shows the focus ring (measured from pixels); every
screen and Settings tab, the shortcut capture included, fits the window at its
minimum size.

    python3 test_keyboard_and_look.py <program> <frontend folder> <auth emulator host:port> <cloud base URL>

The program, the stand-ins and the gestures are those of test_pages.py.
Screenshots are kept in the shots folder keyboard-and-look (harness/shots.py).
"""

import json
import time
import unittest

import test_pages as pages
from harness.desktop import TestDesktop
from harness.shots import shots_folder
from pixels import contrast_ratio, region_colours

MINIMUM_WINDOW = (860, 580)
ACCENT = (34, 211, 238)
SETTINGS_TABS = ["General", "System", "Account", "Data and Privacy"]
EDIT_BUTTON = "[data-testid=shortcut-row-{}] button[aria-label='Change shortcut']"


class KeyboardAndLook(unittest.TestCase):
    # The shared set-up and gestures, without the other suite's cases.
    _start = classmethod(pages.PagesInTheProgram._start.__func__)
    tearDownClass = classmethod(pages.PagesInTheProgram.tearDownClass.__func__)
    connect = classmethod(pages.PagesInTheProgram.connect.__func__)
    window_shot = classmethod(pages.PagesInTheProgram.window_shot.__func__)
    element_centre = pages.PagesInTheProgram.element_centre
    visible_centre = pages.PagesInTheProgram.visible_centre
    click = pages.PagesInTheProgram.click
    type_into = pages.PagesInTheProgram.type_into
    keys = pages.PagesInTheProgram.keys
    open_screen = pages.PagesInTheProgram.open_screen
    settings = pages.PagesInTheProgram.settings
    finish_onboarding = pages.PagesInTheProgram.finish_onboarding

    @classmethod
    def setUpClass(cls):
        pages.SHOTS.mkdir(parents=True, exist_ok=True)
        # No sound server at all: the page finds no microphone.
        cls.desk = TestDesktop(audio=False)
        cls.desk.start()
        try:
            cls._start()
        except BaseException:
            cls.desk.stop(keep_dir=True)
            raise

    def press(self, chord):
        self.keys("keydown", chord)
        self.keys("keyup", chord)

    def rect(self, selector, text=None):
        return self.page.wait_for(f"""(() => {{
            const e = [...document.querySelectorAll({json.dumps(selector)})].find((e) =>
              e.getClientRects().length && ({json.dumps(text)} === null || e.textContent.trim() === {json.dumps(text)}));
            if (!e) return null;
            const r = e.getBoundingClientRect();
            return [Math.round(r.left), Math.round(r.top), Math.round(r.width), Math.round(r.height)];
        }})()""", 10, f"{selector} {text or ''}")

    def assert_readable(self, shot, rect, what):
        left, top, width, height = rect
        colours = region_colours(shot, left, top, width, height)
        background = max(colours, key=colours.get)
        text = max(colours, key=lambda c: contrast_ratio(c, background))
        self.assertGreaterEqual(contrast_ratio(text, background), 4.5, (what, background, text))

    @staticmethod
    def ring_below(shot, rect):
        # The ring lies just outside the control's own box.
        left, top, width, height = rect
        ring = region_colours(shot, left + width // 4, top + height, max(width // 2, 1), 3)
        return any(max(abs(a - b) for a, b in zip(c, ACCENT)) < 40 for c in ring)

    def start_capture(self, row):
        mark = len(self.program.log_lines())
        self.click(EDIT_BUTTON.format(row))
        # Off the buttons, so no tooltip covers the panel in the screenshots.
        self.desk.run(["xdotool", "mousemove", "--window", str(self.window), "5", "5"], check=True)
        self.page.wait_for("!!document.querySelector('[data-testid=capture-panel]')", 5)
        self.program.wait_for_line(r"\[Shortcut\] Suspended", after=mark)
        return mark

    def test_1_onboarding_without_a_microphone_says_why_and_lets_the_user_on(self):
        self.desk.focus_window(self.window)
        self.page.wait_for("!!document.querySelector('input[type=email]')", 30, "the sign-in form")
        self.click("form button[type=button]")  # to "create an account"
        self.type_into("input[aria-label='Full name']", "New User")
        self.type_into("input[type=email]", pages.EMAIL)
        self.type_into("input[type=password]", pages.PASSWORD)
        self.click("form button[type=submit]")
        self.page.wait_for("document.body.innerText.includes('Get started')", 60, "onboarding")
        self.click("button", "Get started")
        self.page.wait_for("document.body.innerText.includes('Permissions')", 10)
        self.assertIsNone(self.page.evaluate("document.querySelector('[role=alert]')"))
        self.click("button", "Allow")
        alert = "document.querySelector('[role=alert]')?.textContent"
        said = self.page.wait_for(alert, 20, "the microphone's failure")
        self.assertEqual(said, "No microphone was found. Connect one, then try again.")
        time.sleep(0.4)  # the step's fade-in
        self.window_shot("onboarding-no-microphone")
        self.assertTrue(self.page.evaluate("[...document.querySelectorAll('button')].find((b) => "
                                           "b.textContent.trim() === 'Continue').disabled"))
        # Trying again asks again: the message goes while asking and comes back.
        self.page.evaluate("window.asked_again = 0; const ask = navigator.mediaDevices.getUserMedia.bind("
                           "navigator.mediaDevices); navigator.mediaDevices.getUserMedia = (c) => "
                           "(window.asked_again++, ask(c)); true")
        self.click("button", "Try again")
        self.page.wait_for("window.asked_again === 1", 10, "Try again to ask for the microphone")
        self.assertEqual(self.page.wait_for(alert, 20), said)
        self.click("button", "Continue without microphone")
        self.finish_onboarding()

    def test_2_the_shortcut_capture_is_left_by_escape_and_by_tab(self):
        self.open_screen("Settings")
        before = self.settings()
        # Where the focus lands: back on the row's own edit button, or on the next control.
        cases = [("Escape", "dictate", "dictate"), ("Tab", "dictate", "command"), ("shift+Tab", "command", "dictate")]
        for key, row, focused in cases:
            with self.subTest(key=key):
                mark = self.start_capture(row)
                self.press(key)
                self.page.wait_for("!document.querySelector('[data-testid=capture-panel]')", 5, f"{key} to end capture")
                self.program.wait_for_line(r"\[Shortcut\] Resumed", after=mark, timeout=5)
                self.assertTrue(self.page.wait_for(
                    f"document.activeElement === document.querySelector({json.dumps(EDIT_BUTTON.format(focused))})",
                    5, f"the focus on the {focused} row's edit button"))
                # The row's buttons come back in a later frame, later still on a busy machine, and the
                # button is only where it stays once they are: its place is asked again with every look.
                name = f"capture-left-by-{key.replace('+', '-').lower()}"
                button = EDIT_BUTTON.format(focused)
                self.desk.wait_until(lambda: self.ring_below(self.window_shot(name), self.rect(button)), 15,
                                     f"the focus ring after {key}", interval=0.2)
        self.assertEqual(self.settings()["dictate_shortcut"], before["dictate_shortcut"])
        self.assertEqual(self.settings()["command_shortcut"], before["command_shortcut"])
        # Enter on the focused edit button starts capture again, and Escape leaves it again.
        self.press("Return")
        self.page.wait_for("!!document.querySelector('[data-testid=capture-panel]')", 5, "Enter to start capture")
        self.press("Escape")
        self.page.wait_for("!document.querySelector('[data-testid=capture-panel]')", 5)

    def test_3_muted_text_is_readable_and_a_focused_input_shows_the_ring(self):
        self.open_screen("Settings")
        self.start_capture("dictate")
        time.sleep(0.4)
        shot = self.window_shot("contrast-settings")
        # Muted text on the page, on a card, and on the capture panel's accent tint.
        self.assert_readable(shot, self.rect("main p.uppercase", "Settings"), "on the page")
        self.assert_readable(shot, self.rect("[data-testid=shortcut-row-command] p.text-muted"), "on a card")
        self.assert_readable(shot, self.rect("[data-testid=capture-panel] p"), "on the capture panel")
        self.press("Escape")

        self.open_screen("History")
        self.click("main input")
        self.page.wait_for("document.activeElement === document.querySelector('main input')", 5)
        # The ring is drawn in a later frame, later still on a busy machine.
        self.desk.wait_until(lambda: self.ring_below(self.window_shot("input-focus-ring"), self.rect("main input")),
                             15, "the focus ring on History's search", interval=0.2)

    def test_4_every_screen_tab_and_the_capture_fit_the_minimum_window(self):
        # Asked to be smaller, the window stops at its minimum size.
        self.desk.run(["xdotool", "windowsize", "--sync", str(self.window), "600", "400"], check=True)
        size = self.page.wait_for(f"window.innerWidth <= {MINIMUM_WINDOW[0]} && "
                                  "[window.innerWidth, window.innerHeight]", 10, "the window at its minimum")
        self.assertEqual(tuple(size), MINIMUM_WINDOW)
        self.open_screen("Settings")
        # Every visible control lies inside the window and nothing scrolls sideways.
        outside = """[...document.querySelectorAll('main button, main select, main input, main p, main [data-testid]')]
            .filter((e) => e.getClientRects().length)
            .map((e) => [e.textContent.trim().slice(0, 30) || e.tagName, Math.round(e.getBoundingClientRect().right)])
            .filter(([, right]) => right > window.innerWidth)
            .concat([...document.querySelectorAll('main, main div')]
              .filter((e) => e.scrollWidth > e.clientWidth + 1 && getComputedStyle(e).overflowX !== 'visible')
              .map((e) => ['scrolls sideways: ' + e.className.slice(0, 40), e.scrollWidth]))"""
        for tab in SETTINGS_TABS:
            with self.subTest(tab=tab):
                self.click("main button", tab)
                self.page.wait_for(f"document.querySelector('main h2')?.textContent === {json.dumps(tab)}", 5)
                time.sleep(0.4)
                self.window_shot(f"minimum-window-{tab.lower().replace(' ', '-')}")
                self.assertEqual(self.page.evaluate(outside), [])
        for name in pages.SCREENS:
            with self.subTest(screen=name):
                self.open_screen(name)
                time.sleep(0.4)
                self.window_shot(f"minimum-window-screen-{name.lower()}")
                self.assertEqual(self.page.evaluate(outside), [])
        self.open_screen("Settings")
        self.click("main button", "General")
        for row in ("dictate", "command"):
            with self.subTest(capture=row):
                self.start_capture(row)
                time.sleep(0.4)
                self.window_shot(f"minimum-window-capture-{row}")
                self.assertEqual(self.page.evaluate(outside), [])
                left, top, width, height = self.rect(f"[data-testid=shortcut-row-{row}] button", "Cancel")
                self.assertLessEqual(left + width, MINIMUM_WINDOW[0])
                # Cancel is there to be pressed, at its place on the screen.
                self.click(f"[data-testid=shortcut-row-{row}] button", "Cancel")
                self.page.wait_for("!document.querySelector('[data-testid=capture-panel]')", 5)


if __name__ == "__main__":
    pages.SHOTS = shots_folder("keyboard-and-look")
    pages.main()
