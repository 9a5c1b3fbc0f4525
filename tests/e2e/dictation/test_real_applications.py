"""Dictation and command mode end to end into real applications: Chromium under
layouts whose key at V's place makes a Cyrillic letter (it pastes and copies for
that key, not for a key lent the letter), and Emacs with cua-mode, which
publishes its copy some 240 ms after Ctrl+C, beside a busy loop on its CPU.

    python3 test_real_applications.py <quendrava> <entry_window> <grab_holder> [TestClass ...]
"""

import ctypes
import os
import sys
import threading
import unittest
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from dictation_desktop import INSTRUCTION, SENTENCE, enter_private_network, speak_instruction, speech, user_keys
import test_dictation
from test_dictation import EARLIER_CLIPBOARD, DictationCase

PASTED_ONCE = r"^\[Inject\] SUCCESS — text pasted$"
SELECTED = "please send me the report"
TRANSFORMED = f"({INSTRUCTION}) {SELECTED}"
# The command shortcut's E is a place on the keyboard, whatever letter it makes.
COMMAND_KEYS = "ctrl+shift+keycode:26"
_USE_CORE_KEYBOARD = 0x100


def lock_group(desk, group):
    """Makes `group` (from 0) the active group of the layout, as a group switch key does."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    display = x11.XOpenDisplay(desk.display.encode())
    try:
        x11.XkbLockGroup(ctypes.c_void_p(display), _USE_CORE_KEYBOARD, group)
        x11.XSync(ctypes.c_void_p(display), 0)
    finally:
        x11.XCloseDisplay(ctypes.c_void_p(display))


def use_layout(case, layout, group=0):
    """Switches the desktop to `layout` with `group` active, and waits until applications read keys with it."""
    case.desk.run(["setxkbmap", layout], check=True)
    lock_group(case.desk, group)
    # The entry's GTK reads key 55 in the first group: it has the new layout once that is Cyrillic_em or v.
    case.desk.wait_until(lambda: case.entry.keysym(55) == ("Cyrillic_em" if layout == "ru" else "v"), 10.0,
                         f"the {layout} layout")


def speak_instruction_by_key_places(desk, program, wav):
    """Command mode with the shortcut pressed by its keys' places."""
    user_keys(desk, "keydown", COMMAND_KEYS)
    try:
        program.wait_capturing()
    finally:
        user_keys(desk, "keyup", COMMAND_KEYS)
    desk.play_into_mic(wav)
    user_keys(desk, "key", COMMAND_KEYS)

PAGE = """<!doctype html><title>Paste target</title>
<textarea id="box" autofocus rows="10" cols="80"></textarea>
<script>
const box = document.getElementById("box");
const report = () => fetch("/value", {method: "POST", body: box.value});
box.addEventListener("input", report);
fetch("/initial").then(r => r.text()).then(text => { box.value = text; box.focus(); box.select(); report(); });
</script>"""


class TextareaPage:
    """A page served on loopback whose textarea reports every change of its text."""

    def __init__(self, initial=""):
        self.values = []
        self.changed = threading.Condition()
        page = self

        class Handler(BaseHTTPRequestHandler):
            def do_GET(self):
                body = (initial if self.path == "/initial" else PAGE).encode()
                self.send_response(200)
                self.send_header("Content-Type", "text/html; charset=utf-8" if self.path == "/" else "text/plain")
                self.end_headers()
                self.wfile.write(body)

            def do_POST(self):
                text = self.rfile.read(int(self.headers["Content-Length"])).decode()
                with page.changed:
                    page.values.append(text)
                    page.changed.notify_all()
                self.send_response(204)
                self.end_headers()

            def log_message(self, *args):
                pass

        self.server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        self.url = f"http://127.0.0.1:{self.server.server_port}/"

    def value(self):
        with self.changed:
            return self.values[-1] if self.values else None

    def wait_for(self, expected, timeout=30.0):
        with self.changed:
            if not self.changed.wait_for(lambda: self.values and self.values[-1] == expected, timeout):
                raise AssertionError(f"the textarea holds {self.value()!r}, expected {expected!r}")

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


class ChromiumUnderCyrillicLayouts(DictationCase):
    """Chromium pastes for Ctrl and the key at V's place, which makes Cyrillic_em here, and not for a key lent v."""

    def start_chromium(self, initial=""):
        page = TextareaPage(initial)
        self.addCleanup(page.stop)
        command = ["chromium", f"--user-data-dir={self.desk.dir / 'chromium'}", "--no-first-run",
                   "--disable-background-networking", "--disable-component-update", "--disable-sync", "--disable-gpu",
                   "--password-store=basic", f"--app={page.url}"]
        if os.geteuid() == 0:
            command.insert(1, "--no-sandbox")
        self.desk.spawn(command, name="chromium")
        window = self.desk.wait_for_window(r"^Paste target$", timeout=60.0)
        self.desk.focus_window(window)
        self.desk.wait_until(lambda: page.value() == initial, 30.0, "the page to load")
        return page, window

    def check_dictation_and_command_mode(self, layout, group=0):
        program = self.start_program()
        self.entry.copy_to_clipboard(EARLIER_CLIPBOARD)
        page, window = self.start_chromium(SELECTED)
        use_layout(self, layout, group)

        self.desk.focus_window(window)
        speak_instruction_by_key_places(self.desk, program, speech(self.desk, INSTRUCTION, "instruction"))
        page.wait_for(TRANSFORMED)
        program.wait_for_line(r"^\[keyboard\] Paste simulated successfully$")
        self.desk.wait_until(lambda: self.entry.clipboard() == EARLIER_CLIPBOARD, 5.0, "the user's clipboard back")

        self.desk.focus_window(window)
        self.desk.run(["xdotool", "key", "--clearmodifiers", "End"], check=True)
        after = len(program.log_lines())
        test_dictation.hold_and_speak(self.desk, program, test_dictation.PUSH_TO_TALK,
                                      speech(self.desk, SENTENCE, "sentence"))
        page.wait_for(TRANSFORMED + SENTENCE)
        program.wait_for_line(PASTED_ONCE, after=after)
        self.desk.wait_until(lambda: self.entry.clipboard() == EARLIER_CLIPBOARD, 5.0, "the user's clipboard back")
        self.assertEqual(page.value(), TRANSFORMED + SENTENCE, "pasted once")

    def test_ru(self):
        self.check_dictation_and_command_mode("ru")

    def test_us_ru_on_its_ru_group(self):
        self.check_dictation_and_command_mode("us,ru", group=1)


# cua-mode's copy ends the region unless told to keep it; the paste replaces a
# region only while it is there. The buffer is written out from the first
# second Emacs is idle on: until then it is still setting up its frame, and a
# chord read with those events pending is taken for a prefix key (cua-mode
# copies only when no input is pending), whoever sent it.
EMACS_SETUP = """(progn
  (cua-mode 1)
  (setq cua-keep-region-after-copy t)
  (switch-to-buffer (get-buffer-create "target"))
  (insert "{text}")
  (push-mark (point-min) t t)
  (goto-char (point-max))
  (setq deactivate-mark nil)
  (run-with-idle-timer 1 nil (lambda () (run-with-timer 0 0.05 (lambda () (with-current-buffer "target"
    (write-region nil nil "{path}" nil 'quiet)))))))"""


class EmacsUnderLoad(DictationCase):
    """Emacs's cua-mode copies once no second key came within 200 ms of its reading the chord, which a
    busy loop on its CPU delays well past its answer to a ping."""

    def test_command_mode_reads_the_region_and_replaces_it(self):
        self.check_command_mode(speak_instruction)

    def test_under_a_layout_without_latin_letters(self):
        """Emacs takes only the letter, which goes second here: its copy needs the whole wait as well."""
        use_layout(self, "ru")
        self.check_command_mode(speak_instruction_by_key_places)

    def check_command_mode(self, speak):
        program = self.start_program()
        self.entry.copy_to_clipboard(EARLIER_CLIPBOARD)
        contents = self.desk.dir / "emacs-buffer.txt"
        cpu = str(min(os.sched_getaffinity(0)))
        # Three busy loops leave Emacs a quarter of its CPU: its copy comes some 200-560 ms after it
        # answers a ping (bench/paste_routes.cpp).
        for i in range(3):
            busy = self.desk.spawn(["taskset", "-c", cpu, "sh", "-c", "while :; do :; done"], name=f"busy-loop-{i}")
            self.addCleanup(busy.stop)
        self.desk.spawn(["taskset", "-c", cpu, "emacs", "-Q", "--eval",
                         EMACS_SETUP.format(text=SELECTED, path=contents)], name="emacs")
        window = self.desk.wait_for_window(r"^Emacs$", timeout=60.0)
        self.desk.focus_window(window)
        self.desk.wait_until(lambda: contents.exists() and contents.read_text() == SELECTED, 30.0, "Emacs's buffer")

        speak(self.desk, program, speech(self.desk, INSTRUCTION, "instruction"))
        self.desk.wait_until(lambda: contents.read_text() == TRANSFORMED, 30.0, "the region replaced")
        transform = self.cloud.requests("/transform", count=1)[0]["json"]
        self.assertEqual(transform["text"], SELECTED)
        self.desk.wait_until(lambda: self.entry.clipboard() == EARLIER_CLIPBOARD, 5.0, "the user's clipboard back")


if __name__ == "__main__":
    test_dictation.PROGRAM, test_dictation.ENTRY_WINDOW, test_dictation.GRAB_HOLDER = sys.argv[1:4]
    enter_private_network()
    unittest.main(argv=[sys.argv[0], *sys.argv[4:]], verbosity=2)
