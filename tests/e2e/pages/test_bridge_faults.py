"""The main page of the real program sends the bridge what its own bridge never
writes (raw NUL and raw lone surrogates inside strings) and tries to leave for
about:blank; every call is answered and the window keeps its page.

    python3 test_bridge_faults.py <program>

The page is read and steered through WebKit's remote inspector, in namespaces
of the suite's own (the inspector's fixed port, loopback only).
"""

import os
import subprocess
import sys
import unittest
from pathlib import Path

from harness.desktop import TestDesktop
from e2e.dictation.dictation_desktop import APP_ID, Program

sys.path.insert(0, str(Path(__file__).resolve().parent))
from inspector import main_page, page_sockets, swapped_call  # noqa: E402

PROGRAM = None
INSPECTOR = "127.0.0.1:9222"

class BridgeFaults(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.desk = TestDesktop(audio=False)
        cls.desk.start()
        try:
            cls.program = Program(cls.desk, PROGRAM, extra_env={"WEBKIT_INSPECTOR_HTTP_SERVER": INSPECTOR})
            cls.window = cls.desk.wait_for_window(APP_ID)
            cls.page = main_page(cls.desk, INSPECTOR)
        except BaseException:
            cls.desk.stop(keep_dir=True)
            raise

    @classmethod
    def tearDownClass(cls):
        try:
            cls.page.close()
        except Exception:
            pass
        cls.desk.stop()

    def reconnect(self):
        self.page.close()
        type(self).page = main_page(self.desk, INSPECTOR)

    def test_1_raw_nul_and_lone_surrogates_are_answered_under_their_id(self):
        # Each text starts with a long, well-formed message's worth of bytes, so an
        # answer read from a stale buffer would show.
        self.assertEqual(self.page.evaluate(
            "window.quendrava.invoke('get_settings', {pad: 'x'.repeat(4000)}).then(() => 'ok')"), "ok")
        cases = {
            "a raw NUL in the command": (
                "'{\"id\": ' + id + ', \"kind\": \"invoke\", \"command\": \"get_settings\\u0000\"}'",
                "bridge message is not a JSON object"),
            "a raw NUL before the id": (
                "'{\"args\": {\"t\": \"a\\u0000b\"}, \"id\": ' + id + ', \"kind\": \"invoke\", "
                "\"command\": \"get_settings\"}'", "bridge message is not a JSON object"),
            "a raw lone surrogate in the command": (
                "'{\"id\": ' + id + ', \"kind\": \"invoke\", \"command\": \"a\\ud800\"}'",
                "bridge message holds text that is not Unicode"),
            "a raw lone surrogate before the id": (
                "'{\"args\": \"\\udc00' + 'y'.repeat(3000) + '\", \"id\": ' + id + ', \"kind\": \"invoke\", "
                "\"command\": \"get_settings\"}'", "bridge message holds text that is not Unicode"),
            "a raw lone surrogate in a service call": (
                "'{\"id\": ' + id + ', \"kind\": \"service\", \"service\": \"app\", \"operation\": \"name\\udbff\"}'",
                "bridge message holds text that is not Unicode"),
        }
        timings = []
        for name, (text, refusal) in cases.items():
            with self.subTest(name):
                outcome, took = self.page.evaluate(swapped_call(text), timeout=10)
                self.assertEqual(outcome, f"rejected: {refusal}")
                timings.append(took)
        if timings:
            print(f"time to refuse: {min(timings):.1f}-{max(timings):.1f} ms over {len(timings)} messages",
                  file=sys.stderr)
        # Well-formed text around the same characters, escaped, still works.
        self.assertEqual(self.page.evaluate(
            "window.quendrava.service('app', 'identifier', {t: 'a\\u0000\\u00e9\\ud83d\\ude00'})"), APP_ID)
        self.assertTrue(self.program.process.running())

    def test_2_the_main_page_cannot_leave_for_about_blank(self):
        self.page.evaluate("window.e2e_still_here = true")
        attempts = {
            "location": "location.href = 'about:blank'",
            "location.replace": "location.replace('about:blank')",
            "window.open on itself": "window.open('about:blank', '_self')",
            "a frame steering the window": """(() => {
                const frame = document.createElement('iframe');
                frame.sandbox = 'allow-scripts allow-top-navigation';
                frame.srcdoc = '<script>top.location.href = "about:blank";<\\/script>';
                document.body.appendChild(frame);
            })()""",
        }
        for name, attempt in attempts.items():
            with self.subTest(name):
                mark = len(self.program.log_lines())
                self.page.evaluate(f"{attempt}, true")
                self.program.wait_for_line(r"^\[Window\] Refused a navigation to about:blank$", 10, after=mark)
                self.assertTrue(self.page.evaluate("window.e2e_still_here === true"), "the page was left")
                self.assertEqual(self.page.evaluate("location.href"), "quendrava://localhost/index.html")
                self.assertIsInstance(self.page.evaluate("window.quendrava.invoke('get_settings')"), dict)
        self.page.evaluate("document.querySelectorAll('iframe').forEach((f) => f.remove())")

    def test_3_showing_the_window_shows_our_page(self):
        self.page.evaluate("window.e2e_still_here = true; location.href = 'about:blank'")
        ways = {
            "gapplication": ["gapplication", "action", APP_ID, "show"],
            "a second launch": [PROGRAM],
        }
        for name, command in ways.items():
            with self.subTest(name):
                mark = len(self.program.log_lines())
                shown = self.desk.run(command, timeout=30)
                self.assertEqual(shown.returncode, 0, shown.stderr)
                self.program.wait_for_line(r"^\[Window\] show=ok", 10, after=mark)
                self.reconnect()
                self.assertEqual(self.page.evaluate("location.href"), "quendrava://localhost/index.html")
                self.assertIsInstance(self.page.evaluate("window.quendrava.invoke('get_settings')"), dict)
        # Our own page is shown as it was, not loaded again.
        self.assertTrue(self.page.evaluate("window.e2e_still_here === true"))
        self.assertEqual([url for url, _ in page_sockets(INSPECTOR) if "about:" in url], [])


ISOLATED = "QUENDRAVA_BRIDGE_FAULTS_ISOLATED"


def main():
    global PROGRAM
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    if not os.environ.get(ISOLATED):
        os.environ[ISOLATED] = "1"
        as_user = [] if os.geteuid() == 0 else ["--user", "--map-root-user"]
        os.execvp("unshare", ["unshare", *as_user, "--pid", "--fork", "--kill-child", "--mount-proc", "--net",
                              sys.executable, *sys.argv])
    subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
    PROGRAM = sys.argv[1]
    del sys.argv[1:2]
    unittest.main()


if __name__ == "__main__":
    main()
