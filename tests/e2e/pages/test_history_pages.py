"""History, Home and the privacy choices in the real program's WebKitGTK, as a
user meets them: entries from other days with their dates, Insert into the
window the user was working in, "Clear all" asking first, and no history
written while "Never store data" is chosen.

    python3 test_history_pages.py <program> <frontend folder> <auth emulator host:port> <cloud base URL> <entry window>

Runs on its own program and account (test_pages.py's set-up and gestures).
Screenshots are kept in the shots folder history (harness/shots.py).
"""

import json
import os
import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import test_pages  # noqa: E402
from e2e.dictation.dictation_desktop import EntryWindow  # noqa: E402
from harness.shots import shots_folder  # noqa: E402

ENTRY_WINDOW = None
DAY_MS = 24 * 3600 * 1000


class HistoryAndPrivacy(test_pages.PagesInTheProgram):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        now_ms = int(time.time() * 1000)
        cls.seeded = [("written a moment ago", now_ms - 60_000), ("written 3 days ago", now_ms - 3 * DAY_MS),
                      ("written 400 days ago", now_ms - 400 * DAY_MS)]
        cls.history_file().write_text(json.dumps(
            [{"id": str(at), "text": text, "timestamp": str(at)} for text, at in cls.seeded]))

    @classmethod
    def history_file(cls):
        return cls.program.data_dir / "history.json"

    def row_texts(self, testid):
        return self.page.evaluate(f"[...document.querySelectorAll('[data-testid={testid}] p')]"
                                  ".map((p) => p.textContent)")

    def show_settle(self, name):
        time.sleep(0.4)  # the screen's fade-in animation is 0.3 s
        return self.window_shot(name)

    def core_sends_transcription(self, text):
        # What the core's event delivery runs in the page (desktop/page_messages.cpp).
        self.page.evaluate(f"window.__quendrava_event('transcription-result', {json.dumps(text)}), true")

    def test_1_signs_up(self):
        self.test_2_a_new_user_signs_up_and_completes_onboarding()

    def test_2_entries_from_other_days_show_their_date(self):
        self.open_screen("Home")
        self.page.wait_for("document.querySelectorAll('[data-testid=recent-row]').length === 3", 20, "the history")
        sections = self.page.evaluate("""[...document.querySelectorAll('main section')].map((s) => [
            s.querySelector('h2').textContent,
            [...s.querySelectorAll('[data-testid=recent-row]')].map((r) => r.querySelector('p').textContent)])""")
        self.assertEqual(sections, [["Today", ["written a moment ago"]],
                                    ["Earlier", ["written 3 days ago", "written 400 days ago"]]])
        self.show_settle("home-today-and-earlier")
        self.open_screen("History")
        when = self.page.evaluate("[...document.querySelectorAll('[data-testid=entry-when]')].map((e) => e.textContent)")
        expected = []
        for _, at in self.seeded:
            shown = time.localtime(at / 1000)
            if time.strftime("%Y-%m-%d", shown) == time.strftime("%Y-%m-%d"):
                expected.append(time.strftime("%H:%M", shown))
            elif shown.tm_year == time.localtime().tm_year:
                expected.append(f"{time.strftime('%b', shown)} {shown.tm_mday}, {time.strftime('%H:%M', shown)}")
            else:
                expected.append(f"{time.strftime('%b', shown)} {shown.tm_mday}, {shown.tm_year}")
        self.assertEqual(when, expected)
        self.show_settle("history-dates")

    def test_3_insert_reaches_the_window_the_user_was_working_in(self):
        entry = EntryWindow(self.desk, ENTRY_WINDOW)
        try:
            self.desk.focus_window(entry.window)
            # The user goes back to Quendrava with the mouse and presses Insert there.
            self.open_screen("History")
            self.desk.wait_until(lambda: self.desk.active_window() == self.window, 5, "Quendrava in front")
            self.page.evaluate("document.querySelector('[data-testid=history-row]').dispatchEvent("
                               "new MouseEvent('mouseover', {bubbles: true})), true")
            self.click("[data-testid=history-row] button", "Insert")
            entry.wait_for_text("written a moment ago")
            self.assertEqual(self.desk.active_window(), entry.window)
        finally:
            entry.stop()
        self.desk.focus_window(self.window)

    def open_privacy_tab(self):
        self.open_screen("Settings")
        self.click("main button", "Data and Privacy")
        self.page.wait_for("!!document.querySelector('select[aria-label=\"Local data storage\"]')", 10)
        time.sleep(0.4)  # the tab's fade-in animation is 0.3 s: a click lands where the switch ends up

    def choose_storage(self, choice):
        """Opens the drop-down with a click and walks its menu with the arrow keys, one step a time."""
        selector = "select[aria-label='Local data storage']"
        order = self.page.evaluate(f"[...document.querySelector({json.dumps(selector)}).options].map((o) => o.value)")
        for _ in range(len(order) * 2):
            now = self.page.evaluate(f"document.querySelector({json.dumps(selector)}).value")
            if now == choice:
                return
            self.click(selector)
            time.sleep(0.3)  # the drop-down's menu maps
            step = "Down" if order.index(choice) > order.index(now) else "Up"
            self.desk.run(["xdotool", "key", step, "Return"], check=True)
            time.sleep(0.3)
        self.fail(f"could not choose {choice!r}")

    def test_4_privacy_choices_move_are_kept_auto_delete_removes_and_never_store_writes_nothing(self):
        self.open_privacy_tab()
        switch = "button[role=switch][aria-label='Privacy Mode']"
        self.click(switch)
        self.page.wait_for(f"document.querySelector({json.dumps(switch)}).getAttribute('aria-checked') === 'true'", 15,
                           "the switch to move")
        self.show_settle("privacy-mode-on")
        self.open_screen("Home")
        self.open_privacy_tab()
        self.assertEqual(self.page.evaluate(f"document.querySelector({json.dumps(switch)}).getAttribute('aria-checked')"),
                         "true")
        self.click(switch)
        self.page.wait_for(f"document.querySelector({json.dumps(switch)}).getAttribute('aria-checked') === 'false'", 5)

        before = self.history_file().read_bytes()
        self.core_sends_transcription("stored while storing is on")
        self.desk.wait_until(lambda: b"stored while storing is on" in self.history_file().read_bytes(), 10,
                             "the dictation in history.json")

        self.choose_storage("Auto-delete every 24 hours")
        self.desk.wait_until(lambda: [e["text"] for e in json.loads(self.history_file().read_text())] ==
                             ["stored while storing is on", "written a moment ago"], 10,
                             "the entries older than 24 hours gone from history.json")
        self.choose_storage("Never store data")
        self.show_settle("privacy-never-store")
        before = self.history_file().read_bytes()
        self.core_sends_transcription("never written")
        self.open_screen("Home")
        self.page.wait_for("document.body.innerText.includes('never written')", 5, "the text on screen")
        # The history commands run in write order: once load_history answers, a save asked before it is on disk.
        self.page.evaluate("window.quendrava.invoke('load_history')")
        self.assertEqual(self.history_file().read_bytes(), before)
        self.open_privacy_tab()
        self.choose_storage("Store data locally")

    def test_5_clear_all_asks_first(self):
        self.open_screen("History")
        rows = len(self.row_texts("history-row"))
        self.assertGreater(rows, 0)
        self.click("main button", "Clear all")
        self.page.wait_for("!!document.querySelector('[role=alertdialog]')", 5, "the question")
        self.assertIn(f"Delete all {rows} transcriptions?", self.page.evaluate("document.body.innerText"))
        self.show_settle("history-clear-all-asks")
        stored = self.history_file().read_bytes()
        self.assertNotEqual(json.loads(stored), [])
        self.click("main button", "Cancel")
        self.assertEqual(len(self.row_texts("history-row")), rows)
        self.page.evaluate("window.quendrava.invoke('load_history')")  # after any write asked before it
        self.assertEqual(self.history_file().read_bytes(), stored)
        self.click("main button", "Clear all")
        self.click("main button", "Delete all")
        self.page.wait_for("document.querySelectorAll('[data-testid=history-row]').length === 0", 5)
        self.desk.wait_until(lambda: json.loads(self.history_file().read_text()) == [], 10, "history.json emptied")


def load_tests(loader, tests, pattern):
    # Only this file's cases: the inherited ones are test_pages.py's own suite.
    own = sorted(name for name in vars(HistoryAndPrivacy) if name.startswith("test_"))
    return unittest.TestSuite(HistoryAndPrivacy(name) for name in own)


if __name__ == "__main__":
    # A folder of its own: the page suites run side by side.
    test_pages.SHOTS = shots_folder("history")
    # The entry window's path is this file's own: taken once in the suite's namespaces.
    if os.environ.get(test_pages.ISOLATED):
        ENTRY_WINDOW = sys.argv.pop(5)
    test_pages.main()
