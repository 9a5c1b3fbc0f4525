"""The program on a real desktop (Xvfb, xfwm4, private bus, dunst), with probe
pages that call commands and services through the real bridge and report the
outcomes as a history entry.

    python3 program_test.py <path of quendrava_with_probe_pages>
"""

import http.server
import json
import os
import sys
import threading
import time
import unittest
from pathlib import Path

from harness.desktop import TestDesktop
from harness.shots import shots_folder

PROGRAM = None
SHOTS = shots_folder("program")


class LoopbackSite:
    """A remote-looking site on 127.0.0.1 that records every request."""

    PAGE = b"""<!doctype html><html><body><script>
      const post = (m) => window.webkit.messageHandlers.quendrava.postMessage(JSON.stringify(m));
      try { post({id: 1, kind: 'invoke', command: 'update_settings', args: {updates: {language: 'remote'}}}); } catch (e) {}
      try { post({id: 2, kind: 'service', service: 'process', operation: 'restart', args: {}}); } catch (e) {}
    </script>remote</body></html>"""

    def __init__(self):
        self.requests = []
        site = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                site.requests.append(self.path)
                self.send_response(200)
                self.send_header("Content-Type", "text/html")
                self.end_headers()
                self.wfile.write(LoopbackSite.PAGE)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}"
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


def install_browser_stand_in(desk):
    """The desktop's default http handler: writes each address it is given to a file."""
    opened = desk.dir / "opened-urls"
    script = desk.dir / "record-url"
    script.write_text(f"#!/bin/sh\necho \"$1\" >> {opened}\n")
    script.chmod(0o755)
    applications = desk.dir / "data" / "applications"
    applications.mkdir(parents=True, exist_ok=True)
    (applications / "record-url.desktop").write_text(
        "[Desktop Entry]\nType=Application\nName=Record URL\n"
        f"Exec={script} %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n")
    config = desk.dir / "config"
    config.mkdir(parents=True, exist_ok=True)
    (config / "mimeapps.list").write_text(
        "[Default Applications]\nx-scheme-handler/http=record-url.desktop\n"
        "x-scheme-handler/https=record-url.desktop\n")
    return opened


def data_file(desk, name):
    return desk.dir / "data" / "io.quendrava.app" / name


def history_texts(desk):
    try:
        return [entry["text"] for entry in json.loads(data_file(desk, "history.json").read_text())]
    except (OSError, ValueError):
        return []


def find_text(desk, prefix):
    return next((t for t in history_texts(desk) if t.startswith(prefix)), None)


def window_named(desk, name):
    """Ids of all windows (mapped or not) of our class with exactly this name."""
    out = desk.run(["xdotool", "search", "--class", "io.quendrava.app"]).stdout.split()
    return [int(w) for w in out
            if desk.run(["xdotool", "getwindowname", w]).stdout.strip() == name]


class ProgramOnDesktop(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.desk = TestDesktop(audio=False)
        cls.desk.start()
        cls.site = LoopbackSite()
        cls.opened = install_browser_stand_in(cls.desk)
        # The probe page reads the site's address back from the history.
        folder = data_file(cls.desk, "history.json").parent
        folder.mkdir(parents=True, exist_ok=True)
        data_file(cls.desk, "history.json").write_text(json.dumps(
            [{"id": "1", "text": f"remote:{cls.site.url}", "timestamp": "1"}]))
        cls.program = cls.desk.spawn([PROGRAM], name="quendrava")
        cls.main = cls.desk.wait_for_window("^Quendrava$", timeout=20)
        cls.desk.wait_until(lambda: find_text(cls.desk, "main:still-here"), 20, "the probe page to finish")
        SHOTS.mkdir(parents=True, exist_ok=True)
        cls.desk.screenshot(SHOTS / "main-window.png")
        cls.report = json.loads(find_text(cls.desk, "main:{")[len("main:"):])

    @classmethod
    def tearDownClass(cls):
        cls.site.close()
        cls.desk.stop()

    def log(self):
        return self.program.log_text()

    def test_start_up_lines_in_order(self):
        log = self.log()
        lines = [
            "[Startup] App Nap disabled — activity token leaked (permanent)",
            "[Startup] No local STT model — will use cloud server. Run download_whisper_model to enable local mode.",
            "[Settings] Loaded from " + str(data_file(self.desk, "settings.json")) + ": hotkey=ctrl_shift_space, "
            "mode=push_to_talk, stt=groq, llm=groq, lang=auto",
            "[Settings] Recording mode: push_to_talk, dictate=ctrl+shift+Space, command=ctrl+shift+KeyE",
            "[Quendrava] Started! Hold Fn or Ctrl+Shift+Space to dictate.",
        ]
        positions = [log.find(line) for line in lines]
        self.assertNotIn(-1, positions, log)
        self.assertEqual(positions, sorted(positions))

    def test_main_window_is_shown_focused_at_its_size(self):
        self.assertEqual(self.desk.active_window(), self.main)
        _, _, width, height = self.desk.window_geometry(self.main)
        self.assertEqual((width, height), (1080, 740))
        hints = self.desk.run(["xprop", "-id", str(self.main), "WM_NORMAL_HINTS"]).stdout
        self.assertIn("minimum size: 860 by 580", hints)

    def test_every_window_has_the_identifier_as_its_class(self):
        # Instance and class: the class is what other programs (and our own
        # "skip our own window" rule) compare, and GTK's start-up rewrites it.
        [indicator] = window_named(self.desk, "indicator")
        for window in (self.main, indicator):
            self.assertEqual(self.desk.xprop(window, "WM_CLASS"), '"io.quendrava.app", "io.quendrava.app"')

    def test_indicator_exists_hidden_unfocusable_and_frameless(self):
        [indicator] = window_named(self.desk, "indicator")
        self.assertNotIn(indicator, self.desk.find_windows("io.quendrava.app"))  # not mapped
        self.assertEqual(self.desk.xprop(indicator, "_NET_WM_WINDOW_TYPE"), "_NET_WM_WINDOW_TYPE_NOTIFICATION")
        normal = self.desk.run(["xprop", "-id", str(indicator), "WM_NORMAL_HINTS"]).stdout
        self.assertIn("size: 160 by 34", normal)
        # Motif hints: flags 2 (decorations) with decorations 0.
        self.assertTrue(self.desk.xprop(indicator, "_MOTIF_WM_HINTS").startswith("0x2, 0x0, 0x0"))
        self.assertNotEqual(self.desk.active_window(), indicator)

    def test_page_command_answers_and_settings_reach_disk(self):
        self.assertEqual(self.report["bridge"], "object")
        self.assertTrue(self.report["update"]["ok"])
        self.assertEqual(self.report["update"]["value"]["language"], "de")
        on_disk = json.loads(data_file(self.desk, "settings.json").read_text())
        self.assertEqual(on_disk["language"], "de")

    def test_dispatcher_errors_reach_the_page(self):
        cases = {
            "unknown": "Command is_recordin not found",
            "missing": "invalid args `token` for command `set_auth_token`: "
                       "command set_auth_token missing required key token",
        }
        for key, error in cases.items():
            with self.subTest(key):
                self.assertEqual(self.report[key], {"ok": False, "error": error})
        self.assertEqual(self.report["shortcuts"], {"ok": True, "value": {
            "dictate": "ctrl+shift+Space", "command": "ctrl+shift+KeyE"}})
        # A task command answers from the runtime through the main thread.
        self.assertEqual(self.report["task"], {"ok": True, "value": None})

    def test_serving_fallbacks_and_media_types(self):
        serving = self.report["serving"]
        for key in ("root", "overlay", "unknown", "folder", "encoded"):
            with self.subTest(key):
                self.assertTrue(serving[key])
        self.assertEqual(serving["type"], "text/html")
        self.assertEqual(serving["scriptType"], "text/javascript")
        self.assertIsNone(serving["csp"])

    def test_services_outside_the_permission_table_are_refused(self):
        self.assertEqual(self.report["appName"], {"ok": True, "value": "Quendrava"})
        self.assertEqual(self.report["exit"], {"ok": False, "error": "process.exit not allowed"})
        self.assertEqual(self.report["execute"], {"ok": False, "error": "opener.execute not allowed"})
        self.assertTrue(self.program.running())

    def test_granted_services_run_and_answer(self):
        # Start-up turned launch at login on; the page sees it through the service.
        self.assertEqual(self.report["autostart"], {"ok": True, "value": True})
        self.assertEqual(self.report["notify"], {"ok": True, "value": None})
        shown = self.desk.wait_for_notification(summary="Probe")
        self.assertEqual((shown.app_name, shown.body), ("Quendrava", "from the page"))

    def test_indicator_page_has_the_bridge(self):
        self.assertIn("overlay:bridge-ok", history_texts(self.desk))

    def test_remote_pages_never_load_and_open_in_the_browser(self):
        self.desk.wait_until(lambda: self.opened.exists() and
                             f"{self.site.url}/remote.html" in self.opened.read_text(), 10,
                             "the remote address to reach the system browser")
        self.assertEqual(self.site.requests, [], "a remote page was requested by the web view")
        self.assertTrue(find_text(self.desk, "main:still-here quendrava://localhost/"))
        self.assertEqual(json.loads(data_file(self.desk, "settings.json").read_text())["language"], "de")

    def test_close_hides_and_a_second_launch_brings_it_back(self):
        desk = self.desk
        desk.focus_window(self.main)
        desk.run([sys.executable, str(Path(__file__).with_name("close_request.py")), str(self.main)], check=True)
        desk.wait_until(lambda: self.main not in desk.find_windows("^Quendrava$"), 10, "the main window to hide")
        desk.wait_until(lambda: "[Window] Re-enforced activation policy (delayed)" in self.log(), 5,
                        "the delayed re-application")
        self.assertIn("[Window] Close requested — hiding (app stays running)", self.log())
        self.assertTrue(self.program.running())
        self.assertEqual(window_named(desk, "Quendrava"), [self.main])  # hidden, not destroyed

        started = time.monotonic()
        second = desk.run([PROGRAM], timeout=30)
        self.assertEqual(second.returncode, 0, second.stderr)
        self.assertNotIn("[Quendrava] Started!", second.stderr)
        desk.wait_until(lambda: self.main in desk.find_windows("^Quendrava$"), 10, "the main window to return")
        desk.wait_until(lambda: desk.active_window() == self.main, 5, "the main window to take the focus")
        self.assertIn("[Window] show_main_window called", self.log())
        self.assertIn("[Window] Found main window, visible=false", self.log())
        self.assertIn("[Window] show=ok, unminimize=ok, focus=ok", self.log())
        self.assertLess(time.monotonic() - started, 30)


if __name__ == "__main__":
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    unittest.main()
