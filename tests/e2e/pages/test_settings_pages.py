"""The Settings screen's switches and choices inside the real program: a user
changes them with the pointer and the keyboard, restarts the program, and sees
them kept; with the offline engine chosen and no model the screen downloads one;
keys are named as on a Linux keyboard and the hints name the user's shortcut.

    python3 test_settings_pages.py <program> <frontend folder> <auth emulator host:port> <cloud base URL>

Set-up, gestures and the sign-up are those of test_pages.py. The cases run in
order on one program and one account. Screenshots go to the shots folder settings (harness/shots.py).
"""

import functools
import http.server
import json
import os
import subprocess
import sys
import threading
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import test_pages  # noqa: E402
from test_pages import APP_ID, Program, PagesInTheProgram  # noqa: E402
from harness.shots import shots_folder

MODEL_SERVER = "127.0.0.1:8790"
MODEL_FILE = "ggml-base.en.bin"  # the program's system language is English
SYNTHETIC_MODEL = Path(__file__).resolve().parents[2] / "support" / "synthetic_model" / "make_model.py"
SWITCHES = {"Dictation sounds": "sound_enabled", "Show indicator overlay": "indicator_enabled",
            "Auto-inject text": "auto_inject"}
ANIMATION = 0.4  # the screen's fade-in is 0.3 s


class ModelRepository:
    """The model download's repository on loopback: one file, and the paths asked for."""

    def __init__(self, folder):
        self.paths = []
        self.folder = folder
        subprocess.run([sys.executable, os.fspath(SYNTHETIC_MODEL), os.fspath(folder / MODEL_FILE)],
                       check=True, capture_output=True)
        repository = self

        class Handler(http.server.SimpleHTTPRequestHandler):
            def do_GET(self):
                repository.paths.append(self.path)
                self.path = self.path.removeprefix("/resolve/main")
                super().do_GET()

            def log_message(self, *args):
                pass

        host, port = MODEL_SERVER.split(":")
        self.server = http.server.ThreadingHTTPServer(
            (host, int(port)), functools.partial(Handler, directory=os.fspath(folder)))
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


class SettingsInTheProgram(PagesInTheProgram):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.models = ModelRepository(cls.desk.dir)

    @classmethod
    def tearDownClass(cls):
        cls.models.close()
        super().tearDownClass()

    # --- what a user does ------------------------------------------------------------

    def restart_program(self):
        cls = type(self)
        cls.page.close()
        cls.program.process.stop()
        cls.program = Program(cls.desk, test_pages.PROGRAM,
                              extra_env={"WEBKIT_INSPECTOR_HTTP_SERVER": test_pages.INSPECTOR})
        cls.window = cls.desk.wait_for_window(APP_ID)
        cls.page = cls.connect()
        self.page.wait_for("[...document.querySelectorAll('aside button')].length >= 8", 60, "the shell")
        self.desk.focus_window(self.window)

    def open_tab(self, name):
        self.open_screen("Settings")
        self.click("main button", name)
        self.page.wait_for(f"document.querySelector('main h2')?.textContent === {json.dumps(name)}", 10)

    def switch_state(self, label):
        return self.page.wait_for(f"document.querySelector('[role=switch][aria-label={json.dumps(label)}]')"
                                  f"?.getAttribute('aria-checked') ?? null", 10, label)

    def choose(self, label, option_text):
        """Picks an option of a closed select with the arrow keys, as a keyboard user does."""
        select = f"select[aria-label={json.dumps(label)}]"
        self.click(select)
        self.desk.run(["xdotool", "key", "Escape"], check=True)  # the pop-up list, if one opened
        self.page.wait_for(f"document.activeElement === document.querySelector({json.dumps(select)})", 5)
        shown = f"document.querySelector({json.dumps(select)}).selectedOptions[0].textContent"
        self.desk.run(["xdotool", "key", "Home"], check=True)
        for _ in range(20):
            if self.page.evaluate(shown) == option_text:
                return
            before = self.page.evaluate(shown)
            self.desk.run(["xdotool", "key", "Down"], check=True)
            self.desk.wait_until(lambda: self.page.evaluate(shown) != before, 5, f"{label} to move")
        self.fail(f"{option_text!r} not reached in {label}")

    def caps(self, row):
        return self.page.wait_for(f"[...document.querySelectorAll('[data-testid=shortcut-row-{row}] kbd')]"
                                  ".map((k) => k.textContent)", 10)

    def autostart_entry_on(self):
        folder = self.desk.dir / "config" / "autostart"
        entries = list(folder.glob("*.desktop")) if folder.exists() else []
        # A switched-off entry stays, marked Hidden, so the choice is kept.
        return any("X-GNOME-Autostart-enabled=false" not in entry.read_text()
                   and "Hidden=true" not in entry.read_text() for entry in entries)

    def record_shortcuts_without_dictating(self):
        """Super+Shift+K for commands and a Ctrl+Alt hold for dictation, as test_pages.py
        records them; no dictation follows, so History stays empty and shows its hint."""
        mark = len(self.program.log_lines())
        self.record_shortcut("command", lambda: self.keys("keydown", "super+shift+k"),
                             lambda: self.keys("keyup", "super+shift+k"))
        self.program.wait_for_line(r"\[Shortcut\] command changed to: cmd\+shift\+KeyK", after=mark)

        def hold_ctrl_alt():
            self.keys("keydown", "ctrl+alt")
            self.page.wait_for("!document.querySelector('[data-testid=capture-panel]')", 5, "the hold to be taken")
        self.record_shortcut("dictate", hold_ctrl_alt, lambda: self.keys("keyup", "ctrl+alt"))
        self.program.wait_for_line(r"\[Shortcut\] dictate changed to: hold:ctrl\+alt", after=mark)

    def history_hint(self):
        self.open_screen("History")
        return self.page.wait_for("document.querySelector('[data-testid=dictate-hint]')?.textContent", 10)

    def shot(self, name):
        time.sleep(ANIMATION)
        path = self.window_shot(name)
        return path

    # --- the cases, in a user's order --------------------------------------------------

    def test_1_a_new_user_signs_up(self):
        self.test_2_a_new_user_signs_up_and_completes_onboarding()

    def test_2_the_switches_move_and_are_saved(self):
        self.open_tab("System")
        self.page.wait_for("!!document.querySelector('[role=switch][aria-label=\"Launch at login\"]')", 10)
        self.shot("settings-system-before")
        for label, key in {**SWITCHES, "Launch at login": None}.items():
            with self.subTest(label):
                before = self.switch_state(label)
                self.click(f"[role=switch][aria-label={json.dumps(label)}]")
                after = "false" if before == "true" else "true"
                self.page.wait_for(f"document.querySelector('[role=switch][aria-label={json.dumps(label)}]')"
                                   f".getAttribute('aria-checked') === {json.dumps(after)}", 5, f"{label} to move")
                if key:
                    self.desk.wait_until(lambda: self.settings()[key] == (after == "true"), 5, f"{key} saved")
        # The launch-at-login switch shows and sets the entry the desktop starts.
        self.assertEqual(self.switch_state("Launch at login") == "true", self.autostart_entry_on())
        self.shot("settings-system-changed")

    def test_3_keys_have_linux_names_and_the_hints_name_the_users_shortcut(self):
        self.assertEqual(self.history_hint(), "Hold Fn or Ctrl+Shift+Space to start dictating")
        self.open_screen("Settings")
        self.record_shortcuts_without_dictating()
        self.assertEqual(self.caps("command"), ["Super", "Shift", "K"])
        self.assertEqual(self.caps("dictate"), ["Ctrl", "Alt"])
        self.shot("settings-linux-key-names")
        # A key without a modifier: the hint names Linux modifiers.
        self.click("[data-testid=shortcut-row-command] button[aria-label='Change shortcut']")
        self.page.wait_for("!!document.querySelector('[data-testid=capture-panel]')", 5)
        self.keys("key", "k")
        alert = self.page.wait_for("document.querySelector('[data-testid=shortcut-row-command] [role=alert]')"
                                   "?.textContent", 5, "the refusal")
        self.assertEqual(alert, "Hold at least one modifier (Super, Ctrl, Shift, or Alt) + a key")
        self.shot("settings-capture-hint")
        self.click("[data-testid=shortcut-row-command] button", "Cancel")
        self.assertEqual(self.history_hint(), "Hold Fn or Ctrl+Alt to start dictating")
        self.shot("history-hint")

    def test_4_language_and_offline_engine_are_chosen_and_its_model_downloaded(self):
        self.open_tab("General")
        self.choose("Language", "German")
        self.desk.wait_until(lambda: self.settings()["language"] == "de", 5, "the language saved")
        self.assertTrue(any(r[0] == "PATCH" and r[1] == "/config" and r[2].get("language") == "de"
                            for r in self.cloud.requests), self.cloud.requests)
        self.choose("Transcription Engine", "Quendrava Local (Offline)")
        self.desk.wait_until(lambda: self.settings()["stt_provider"] == "local", 5, "the engine saved")
        row = "[data-testid=local-model-row]"
        self.page.wait_for(f"document.querySelector('{row}')?.innerText.includes('Download model')", 10,
                           "the offer to download the model")
        self.shot("settings-local-model-missing")
        self.page.evaluate("window.e2e_progress = []; window.quendrava.listen('model-download-progress', "
                           "(p) => window.e2e_progress.push(p.percent)), true")
        self.click(f"{row} button", "Download model")
        self.page.wait_for(f"document.querySelector('{row}').innerText.includes('Ready')", 60, "the model")
        self.shot("settings-local-model-ready")
        self.assertEqual(self.models.paths, [f"/resolve/main/{MODEL_FILE}"])
        self.assertEqual(self.page.evaluate("window.e2e_progress"), [0, 100])
        status = self.page.evaluate("window.quendrava.invoke('local_stt_status')")
        self.assertTrue(status["model_available"], status)

    def test_5_every_choice_is_shown_again_after_a_restart(self):
        before = self.settings()
        self.restart_program()
        self.assertEqual(self.settings(), before)
        self.open_tab("System")
        self.page.wait_for("!!document.querySelector('[role=switch][aria-label=\"Launch at login\"]')", 10)
        for label, key in SWITCHES.items():
            with self.subTest(label):
                self.assertEqual(self.switch_state(label), json.dumps(before[key]))
        self.assertEqual(self.switch_state("Launch at login") == "true", self.autostart_entry_on())
        self.shot("settings-system-after-restart")
        self.open_tab("General")
        shown = self.page.evaluate("Object.fromEntries([...document.querySelectorAll('main select')]"
                                   ".map((s) => [s.getAttribute('aria-label'), s.selectedOptions[0].textContent]))")
        self.assertEqual(shown["Language"], "German")
        self.assertEqual(shown["Transcription Engine"], "Quendrava Local (Offline)")
        self.page.wait_for("document.querySelector('[data-testid=local-model-row]')?.innerText.includes('Ready')",
                           10, "the model found again")
        self.shot("settings-general-after-restart")
        self.assertEqual(self.history_hint(), "Hold Fn or Ctrl+Alt to start dictating")

    def test_6_onboarding_shows_the_users_shortcut(self):
        self.page.evaluate("localStorage.removeItem('quendrava_onboarded'), true")
        self.page.evaluate("location.reload(), true")
        self.page.wait_for("document.body.innerText.includes('Get started')", 30, "onboarding")
        self.click("button", "Get started")
        self.page.wait_for("[...document.querySelectorAll('button')].some((b) => b.textContent.trim() === "
                           "'Continue' && !b.disabled) || [...document.querySelectorAll('button')].some((b) => "
                           "b.textContent.trim() === 'Allow')", 20)
        if self.page.evaluate("[...document.querySelectorAll('button')].some((b) => b.textContent.trim() === 'Allow')"):
            self.click("button", "Allow")
        self.page.wait_for("[...document.querySelectorAll('button')].some((b) => b.textContent.trim() === "
                           "'Continue' && !b.disabled)", 20, "the microphone")
        self.click("button", "Continue")
        self.page.wait_for("document.body.innerText.includes('Your shortcut')", 10)
        keys = self.page.wait_for("(() => { const k = [...document.querySelectorAll('kbd')].map((e) => "
                                  "e.textContent); return k.length ? k : null; })()", 10)
        self.assertEqual(keys, ["Ctrl", "Alt"])
        self.shot("onboarding-users-shortcut")
        self.click("button", "Continue")
        self.click("button", "Start using Quendrava")
        self.page.wait_for("[...document.querySelectorAll('aside button')].length >= 8", 20, "the shell")


def load_tests(loader, tests, pattern):
    """Only this file's cases; the inherited ones are test_pages.py's own suite."""
    names = sorted(n for n in vars(SettingsInTheProgram) if n.startswith("test_"))
    return unittest.TestSuite(SettingsInTheProgram(name) for name in names)


if __name__ == "__main__":
    # A folder of its own: the page suites run side by side.
    test_pages.SHOTS = shots_folder("settings")
    os.environ["QUENDRAVA_MODEL_REPOSITORY_URL"] = f"http://{MODEL_SERVER}"
    test_pages.main()
