"""The front end inside the real program: a new user signs up, gets through
onboarding with the test desktop's microphone, and uses every screen, all in the
program's own WebKitGTK windows, with real pointer and key events (xdotool, and
held keys on the user's own keyboard).
The pages are read and steered through WebKit's remote inspector.

    python3 test_pages.py <program> <frontend folder> <auth emulator host:port> <cloud base URL>

The cases run in order on one program and one account, as one user would.
Screenshots of every screen are kept in the shots folder pages (harness/shots.py).
"""

import http.server
import json
import os
import re
import signal
import subprocess
import sys
import threading
import time
import unittest
import urllib.parse
from pathlib import Path

from harness.desktop import TestDesktop
from harness.shots import shots_folder
from e2e.dictation.dictation_desktop import APP_ID, Program

sys.path.insert(0, str(Path(__file__).resolve().parent))
from inspector import main_page, swapped_call  # noqa: E402
from pixels import contrast_ratio, region_colours  # noqa: E402

PROGRAM = FRONTEND = AUTH_EMULATOR = CLOUD = None
INSPECTOR = "127.0.0.1:9222"
SHOTS = shots_folder("pages")
SCREENS = ["Home", "History", "Dictionary", "Snippets", "Style", "Transforms", "Settings"]
EMAIL, PASSWORD = "new.user@example.com", "correct horse 42"
PAGE_BACKGROUND = (5, 5, 5)
PERSONS_HOLD = 0.4


class CloudStandIn:
    """The page-side cloud API on the build's fixed loopback address, in memory."""

    def __init__(self, base_url):
        self.requests = []
        self.terms = {}
        self.snippets = {}
        stand_in = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def _send(self, status, body):
                data = json.dumps(body).encode()
                self.send_response(status)
                self.send_header("Access-Control-Allow-Origin", "*")
                self.send_header("Access-Control-Allow-Methods", "GET, POST, PUT, PATCH, DELETE, OPTIONS")
                self.send_header("Access-Control-Allow-Headers", "Content-Type, Authorization")
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data)

            def _handle(self):
                length = int(self.headers.get("Content-Length") or 0)
                body = json.loads(self.rfile.read(length) or b"null")
                path = urllib.parse.unquote(self.path.split("?")[0])
                stand_in.requests.append((self.command, path, body))
                route = f"{self.command} {path}"
                if self.command == "OPTIONS":
                    return self._send(204, {})
                if route == "GET /health":
                    return self._send(200, {"status": "ok"})
                if route in ("GET /config", "PATCH /config"):
                    return self._send(200, {"stt_provider": "groq", "llm_provider": "groq"})
                if route == "GET /dictionary":
                    return self._send(200, {"terms": stand_in.terms, "effective_terms": stand_in.terms,
                                            "active_packs": []})
                if route == "POST /dictionary":
                    stand_in.terms[body["wrong"]] = body["correct"]
                    return self._send(200, {})
                if route == "PUT /dictionary/sync":
                    stand_in.terms = dict(body["terms"])
                    return self._send(200, {})
                if route == "GET /packs":
                    return self._send(200, {"packs": []})
                if route == "GET /snippets":
                    return self._send(200, {"snippets": stand_in.snippets})
                self._send(404, {"error": "not found"})

            do_GET = do_POST = do_PUT = do_PATCH = do_DELETE = do_OPTIONS = _handle

            def log_message(self, *args):
                pass

        host, port = re.match(r"http://([^:/]+):(\d+)", base_url).groups()
        self.server = http.server.ThreadingHTTPServer((host, int(port)), Handler)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


AUTH_EMULATOR_SCRIPT = """
process.env.CI = "true";
const { createRequire } = require("node:module");
const need = createRequire(process.argv[2] + "/package.json");
const { AuthEmulator } = need("firebase-tools/lib/emulator/auth/index.js");
const [host, port] = process.argv[3].split(":");
const emulator = new AuthEmulator({ host, port: Number(port), projectId: "demo-quendrava", singleProjectMode: 0 });
emulator.start().then(() => console.log("READY"));
"""


class PagesInTheProgram(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        SHOTS.mkdir(parents=True, exist_ok=True)
        cls.desk = TestDesktop()
        cls.desk.start()
        try:
            cls._start()
        except BaseException:
            cls.desk.stop(keep_dir=True)
            raise

    @classmethod
    def _start(cls):
        desk = cls.desk
        script = desk.dir / "auth-emulator.js"
        script.write_text(AUTH_EMULATOR_SCRIPT)
        emulator = desk.spawn(["node", str(script), FRONTEND, AUTH_EMULATOR], name="auth-emulator")
        desk.wait_until(lambda: "READY" in emulator.log_text(), 60, "the Auth emulator")
        cls.cloud = CloudStandIn(CLOUD)
        cls.program = Program(desk, PROGRAM, extra_env={"WEBKIT_INSPECTOR_HTTP_SERVER": INSPECTOR})
        cls.window = desk.wait_for_window(APP_ID)
        # The first frame drawn into the new window (before it, the X window is
        # unpainted black): the page is not there yet, but its colour is.
        def first_painted():
            colours = region_colours(cls.window_shot("first-frame"), 300, 200, 400, 300)
            return None if set(colours) == {(0, 0, 0)} else colours
        cls.first_frame_colours = desk.wait_until(first_painted, 10, "the window's first frame", interval=0.01)
        cls.page = cls.connect()

    @classmethod
    def tearDownClass(cls):
        (SHOTS / "quendrava.log").write_text(cls.program.log())
        for closing in (lambda: cls.page.close(), lambda: cls.cloud.close()):
            try:
                closing()
            except Exception:
                pass
        cls.desk.stop()

    def run(self, result=None):
        # A failing case says what the program was doing: the lines it wrote
        # meanwhile, and whether its main loop still answers the session bus.
        program = getattr(type(self), "program", None)
        mark = len(program.log_lines()) if program else 0
        failed_before = len(result.errors) + len(result.failures) if result else 0
        outcome = super().run(result)
        if program and result and len(result.errors) + len(result.failures) > failed_before:
            probe = self.desk.run(["gdbus", "call", "--session", "--timeout", "5", "--dest", APP_ID,
                                   "--object-path", "/io/quendrava/app", "--method", "org.gtk.Actions.List"])
            print(f"\n--- {self.id()} failed; the program is {'running' if program.process.running() else 'gone'}, "
                  f"its main loop {'answers' if probe.returncode == 0 else 'does not answer: ' + probe.stderr.strip()}"
                  "; its log meanwhile:", *program.log_lines()[mark:][-80:], "---", sep="\n", file=sys.stderr)
        return outcome

    @classmethod
    def connect(cls, timeout=30):
        return main_page(cls.desk, INSPECTOR, timeout)

    @classmethod
    def window_shot(cls, name):
        path = SHOTS / f"{name}.png"
        cls.desk.run(["import", "-window", str(cls.window), str(path)], check=True)
        return path

    # --- gestures -------------------------------------------------------------------

    def element_centre(self, selector, text=None):
        """Window coordinates of the centre of the first visible element matching, once it has stopped
        moving: a screen or tab slides in, later on a busy machine."""
        seen = None
        deadline = time.monotonic() + 20
        while True:
            centre = self.visible_centre(selector, text)
            if centre == seen or time.monotonic() > deadline:
                return centre
            seen = centre
            time.sleep(0.05)

    def visible_centre(self, selector, text=None):
        found = self.page.wait_for(f"""(() => {{
            const matches = [...document.querySelectorAll({json.dumps(selector)})].filter((e) => {{
              const r = e.getBoundingClientRect();
              return r.width > 0 && r.height > 0 && ({json.dumps(text)} === null ||
                     e.textContent.trim() === {json.dumps(text)});
            }});
            if (!matches.length) return null;
            matches[0].scrollIntoView({{block: 'nearest'}});
            const r = matches[0].getBoundingClientRect();
            return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];
        }})()""", 20, f"{selector} {text or ''}")
        return found

    def click(self, selector, text=None):
        x, y = self.element_centre(selector, text)
        self.desk.run(["xdotool", "mousemove", "--window", str(self.window), str(x), str(y), "click", "1"],
                      check=True)

    def type_into(self, selector, text):
        self.click(selector)
        self.page.wait_for(f"document.activeElement === document.querySelector({json.dumps(selector)})", 5)
        self.desk.run(["xdotool", "type", "--delay", "20", text], check=True)

    def keys(self, action, chord):
        # The user's own keyboard: the program leaves XTest's keys out of its modifier watch.
        self.desk.user_keys(action, chord)

    def open_screen(self, name):
        self.click("aside button", name)
        self.page.wait_for(f"[...document.querySelectorAll('aside button')].some((b) => "
                           f"b.textContent.trim() === {json.dumps(name)} && b.className.includes('bg-'))", 10)

    def settings(self):
        return self.page.evaluate("window.quendrava.invoke('get_settings')")

    # --- the cases, in a user's order ----------------------------------------------

    def test_1_the_window_is_dark_before_the_page_draws(self):
        background = max(self.first_frame_colours, key=self.first_frame_colours.get)
        self.assertEqual(background, PAGE_BACKGROUND, self.first_frame_colours)

    def test_2_a_new_user_signs_up_and_completes_onboarding(self):
        self.desk.focus_window(self.window)
        self.page.wait_for("!!document.querySelector('input[type=email]')", 30, "the sign-in form")
        self.window_shot("sign-in")
        self.click("form button[type=button]")  # to "create an account"
        self.type_into("input[aria-label='Full name']", "New User")
        self.type_into("input[type=email]", EMAIL)
        self.type_into("input[type=password]", PASSWORD)
        self.click("form button[type=submit]")
        self.page.wait_for("document.body.innerText.includes('Get started')", 60, "onboarding")
        self.click("button", "Get started")
        self.page.wait_for("document.body.innerText.includes('Permissions')", 10)
        self.click("button", "Allow")
        # "Continue" is enabled by the microphone alone (accessibility shows "Granted" too).
        self.page.wait_for("[...document.querySelectorAll('button')].some((b) => b.textContent.trim() === 'Continue' "
                           "&& !b.disabled) && ![...document.querySelectorAll('button')].some((b) => "
                           "b.textContent.trim() === 'Allow')", 20, "the microphone to be granted")
        self.window_shot("onboarding-permissions")
        self.assertFalse(any("Refused a WebKitUserMediaPermissionRequest" in line
                             for line in self.program.log_lines()), self.program.log())
        self.click("button", "Continue")
        self.finish_onboarding()

    def finish_onboarding(self):
        """From the step that shows the user's shortcut on, into the shell."""
        self.page.wait_for("document.body.innerText.includes('Your shortcut')", 10)
        self.click("button", "Continue")
        self.click("button", "Start using Quendrava")
        self.page.wait_for("[...document.querySelectorAll('aside button')].length >= 8", 20, "the shell")

    def test_3_every_screen_opens_and_is_drawn(self):
        for name in SCREENS:
            with self.subTest(screen=name):
                self.open_screen(name)
                heading = self.page.wait_for("document.querySelector('main h1, main h2')?.textContent", 10)
                self.assertTrue(heading)
                time.sleep(0.4)  # the screen's fade-in animation is 0.3 s
                shot = self.window_shot(f"screen-{name.lower()}")
                colours = region_colours(shot, 260, 40, 760, 600)
                # A drawn screen has text on its background, not one flat colour.
                self.assertGreater(len(colours), 4, f"{name}: {colours}")
                self.assertEqual(self.page.evaluate("document.querySelector('main').scrollTop"), 0, name)

    def test_4_settings_drop_downs_are_readable(self):
        self.open_screen("Settings")
        selects = self.page.wait_for("""(() => {
            const s = [...document.querySelectorAll('main select')].map((e) => {
              const r = e.getBoundingClientRect();
              return [Math.round(r.left), Math.round(r.top), Math.round(r.width), Math.round(r.height)];
            }).filter((r) => r[2] > 0 && r[1] > 0 && r[1] + r[3] < window.innerHeight);
            return s.length ? s : null;
        })()""", 10, "drop-downs on Settings")
        time.sleep(0.4)
        shot = self.window_shot("settings-drop-downs")
        for left, top, width, height in selects:
            with self.subTest(at=(left, top)):
                colours = region_colours(shot, left + 4, top + 3, width - 30, height - 6)
                background = max(colours, key=colours.get)
                # The text's colour: the one that stands out most from the control's own.
                text = max(colours, key=lambda c: contrast_ratio(c, background))
                self.assertGreaterEqual(contrast_ratio(text, background), 4.5, (background, text))

    def record_shortcut(self, row, press, release):
        self.click(f"[data-testid=shortcut-row-{row}] button[aria-label='Change shortcut']")
        self.page.wait_for("!!document.querySelector('[data-testid=capture-panel]')", 5)
        self.program.wait_for_line(r"\[Shortcut\] Suspended")
        press()
        release()

    def test_5_super_and_ctrl_alt_hold_shortcuts_are_recorded_and_work(self):
        self.open_screen("Settings")
        mark = len(self.program.log_lines())
        self.record_shortcut("command", lambda: self.keys("keydown", "super+shift+k"),
                             lambda: self.keys("keyup", "super+shift+k"))
        self.program.wait_for_line(r"\[Shortcut\] command changed to: cmd\+shift\+KeyK", after=mark)
        self.assertEqual(self.settings()["command_shortcut"], "cmd+shift+KeyK")

        mark = len(self.program.log_lines())

        def hold_ctrl_alt():
            # The bar shows for the 800 ms of the hold only: watched from inside the
            # page, so a slow poll cannot miss it.
            self.page.evaluate("window.saw_hold_progress = false; new MutationObserver(() => {"
                               " if (document.querySelector('[data-testid=hold-progress]'))"
                               " window.saw_hold_progress = true; })"
                               ".observe(document.body, {subtree: true, childList: true, attributes: true}), true")
            self.keys("keydown", "ctrl+alt")
            self.page.wait_for("window.saw_hold_progress", 5, "the hold's progress bar")
            self.page.wait_for("!document.querySelector('[data-testid=capture-panel]')", 5, "the hold to be taken")

        # Modifier holds are for dictation: the key listener watches them, not a grab.
        self.record_shortcut("dictate", hold_ctrl_alt, lambda: self.keys("keyup", "ctrl+alt"))
        self.program.wait_for_line(r"\[Shortcut\] dictate changed to: hold:ctrl\+alt", after=mark)
        self.assertEqual(self.settings()["dictate_shortcut"], "hold:ctrl+alt")
        self.check_both_shortcuts_work()

    def check_both_shortcuts_work(self):
        mark = len(self.program.log_lines())
        pressed = time.monotonic()
        self.keys("keydown", "ctrl+alt")
        try:
            self.program.wait_for_line(r"\[ModHold\] Pressed — start recording", after=mark)
            self.program.wait_capturing()
            # A person's hold: the key listener ignores releases within its 100 ms minimum.
            time.sleep(max(0.0, PERSONS_HOLD - (time.monotonic() - pressed)))
        finally:
            self.keys("keyup", "ctrl+alt")
        self.program.wait_for_line(r"\[ModHold\] RELEASED", after=mark)
        mark = len(self.program.log_lines())
        self.keys("keydown", "super+shift+k")
        try:
            # Nothing is selected, so command mode starts and gives up at once.
            self.program.wait_for_line(r"^Command mode error: No text selected", after=mark)
        finally:
            self.keys("keyup", "super+shift+k")

    def test_6_leaving_settings_mid_capture_keeps_both_shortcuts(self):
        for leave in ("sidebar", "tab"):
            with self.subTest(leave=leave):
                self.open_screen("Settings")
                mark = len(self.program.log_lines())
                self.click("[data-testid=shortcut-row-dictate] button[aria-label='Change shortcut']")
                self.program.wait_for_line(r"\[Shortcut\] Suspended", after=mark)
                if leave == "sidebar":
                    self.open_screen("Home")
                else:
                    self.click("main button", "System")
                self.program.wait_for_line(r"\[Shortcut\] Resumed", after=mark, timeout=5)
                self.check_both_shortcuts_work()

    def test_6b_an_update_check_is_answered_when_the_feed_is_unreachable(self):
        # The check awaits its transfer: the page gets its answer, the program stays responsive.
        self.open_screen("Settings")
        self.click("main button", "System")
        self.click("main button", "Check for updates")
        self.page.wait_for("document.querySelector('[data-testid=update-status]')?.textContent === "
                           "'Update check failed'", 30, "the update check's answer")
        self.assertIn("language", self.settings())

    def test_7_a_dictionary_word_is_added_while_the_profile_store_is_unreachable(self):
        self.open_screen("Dictionary")
        inputs = "main input[type=text], main input:not([type])"
        self.page.wait_for(f"document.querySelectorAll({json.dumps(inputs)}).length >= 2", 10)
        self.page.evaluate(f"document.querySelectorAll({json.dumps(inputs)})[0].id ||= 'e2e-wrong'")
        self.page.evaluate(f"document.querySelectorAll({json.dumps(inputs)})[1].id ||= 'e2e-right'")
        wrong_id = self.page.evaluate(f"document.querySelectorAll({json.dumps(inputs)})[0].id")
        right_id = self.page.evaluate(f"document.querySelectorAll({json.dumps(inputs)})[1].id")
        self.type_into(f"#{wrong_id}", "kubernetis")
        self.type_into(f"#{right_id}", "Kubernetes")
        self.click("main button", "Add")
        try:
            self.page.wait_for(f"document.getElementById({json.dumps(wrong_id)}).value === '' && "
                               "document.querySelector('main').innerText.includes('kubernetis')", 10,
                               "the word to be added and the fields cleared")
        except Exception:
            print("cloud requests:", self.cloud.requests, file=sys.stderr)
            raise
        finally:
            self.window_shot("dictionary-added")
        self.assertEqual(self.cloud.terms.get("kubernetis"), "Kubernetes")

    def test_8_a_frame_of_another_origin_gets_no_command(self):
        before = self.settings()["language"]
        result = self.page.evaluate("""new Promise((resolve) => {
            window.addEventListener('message', (e) => resolve(e.data), { once: true });
            const frame = document.createElement('iframe');
            frame.sandbox = 'allow-scripts';
            frame.srcdoc = `<script>
              const tries = [];
              try { window.webkit.messageHandlers.quendrava.postMessage(JSON.stringify({id: 1, kind: 'invoke',
                    command: 'update_settings', args: {updates: {language: 'framed'}}})); tries.push('posted'); }
              catch (e) { tries.push('handler: ' + e.name); }
              try { parent.document.dispatchEvent(new CustomEvent('quendrava-bridge-message', {detail: '{}'}));
                    tries.push('dispatched'); }
              catch (e) { tries.push('parent: ' + e.name); }
              try { parent.quendrava.invoke('update_settings', {updates: {language: 'framed'}}); tries.push('invoked'); }
              catch (e) { tries.push('bridge: ' + e.name); }
              parent.postMessage(tries.join(', '), '*');
            <\\/script>`;
            document.body.appendChild(frame);
        })""")
        self.assertNotIn("posted", result)
        self.assertNotIn("dispatched", result)
        self.assertNotIn("invoked", result)
        self.assertEqual(self.settings()["language"], before)
        self.assertFalse(any("framed" in line for line in self.program.log_lines()))

    def test_8_unreadable_messages_are_answered(self):
        # The page's bridge cannot even write some of these, so its message is swapped
        # on the way out for the hand-written text, under the bridge's own id.
        cases = {
            "lone surrogate in the arguments": ("window.quendrava.invoke('get_settings', {text: 'a\\ud800b'})",
                                                "not Unicode"),
            "a number for the command": ("window.quendrava.invoke(5)", "without text field command"),
            "a lone surrogate before the id": (swapped_call("'{\"args\": \"\\\\udc00\", "
                                               "\"id\": ' + id + ', \"kind\": \"invoke\", \"command\": \"get_settings\"}'")
                                               + ".then((r) => r[0])",
                                               "not Unicode"),
            "100,000 levels deep": (swapped_call("`{\"id\": ${id}, \"kind\": \"invoke\", "
                                    "\"command\": \"get_settings\", \"args\": ${'['.repeat(100000)}"
                                    "${']'.repeat(100000)}}`") + ".then((r) => r[0])", "nested deeper than"),
        }
        for name, (call, reason) in cases.items():
            with self.subTest(name):
                outcome = self.page.evaluate(f"Promise.resolve({call}).then((v) => v === 'resolved' || "
                                             f"String(v).startsWith('rejected') ? v : 'resolved', "
                                             f"(e) => 'rejected: ' + e)", timeout=20)
                self.assertTrue(outcome.startswith("rejected: bridge message"), outcome)
                self.assertIn(reason, outcome)
        self.assertTrue(self.program.process.running())
        self.assertIsInstance(self.settings(), dict)

    def test_9_the_page_comes_back_when_its_web_process_dies(self):
        self.page.evaluate("window.e2e_before_the_crash = true")
        mark = len(self.program.log_lines())
        children = subprocess.run(["pgrep", "-P", str(self.program.pid), "WebKitWebProces"],
                                  capture_output=True, text=True).stdout.split()
        self.assertTrue(children, "no web-content process")
        for pid in children:
            os.kill(int(pid), signal.SIGKILL)
        self.program.wait_for_line(r"\[Window\] The page of window main crashed; loading it again", after=mark)
        self.page.close()
        type(self).page = self.connect()
        self.page.wait_for("[...document.querySelectorAll('aside button')].length >= 8", 30,
                           "the shell back after the reload")
        self.assertIsNone(self.page.evaluate("window.e2e_before_the_crash"), "the page was not loaded again")
        self.assertEqual(self.page.evaluate("document.querySelector('main h1').textContent"), "Welcome back")
        # Drawn again in the window, not only present in the new web process.
        self.desk.wait_until(lambda: len(region_colours(self.window_shot("after-web-process-crash"),
                                                        260, 40, 760, 600)) > 4, 15, "the reloaded page on screen")
        self.assertTrue(self.program.process.running())


ISOLATED = "QUENDRAVA_PAGE_TESTS_ISOLATED"


def main():
    global PROGRAM, FRONTEND, AUTH_EMULATOR, CLOUD
    if len(sys.argv) < 5:
        sys.exit(__doc__)
    if not os.environ.get(ISOLATED):
        # Namespaces of our own: the build's fixed ports are ours alone, nothing can
        # reach the real profile store, and the program's look-ups of other
        # applications' processes (and its kills) see only this suite's processes.
        os.environ[ISOLATED] = "1"
        as_user = [] if os.geteuid() == 0 else ["--user", "--map-root-user"]
        os.execvp("unshare", ["unshare", *as_user, "--pid", "--fork", "--kill-child", "--mount-proc", "--net",
                              sys.executable, *sys.argv])
    subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
    PROGRAM, FRONTEND, AUTH_EMULATOR, CLOUD = sys.argv[1:5]
    del sys.argv[1:5]
    unittest.main()


if __name__ == "__main__":
    main()
