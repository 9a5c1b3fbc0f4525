"""The program started over a data folder that a crash, a disk error or
another tool left behind, on a real desktop, with a probe page that sends
hostile page input through the real bridge.

    python3 data_files_test.py <path of quendrava_with_data_pages>
"""

import json
import sys
import unittest

from harness.desktop import TestDesktop

PROGRAM = None

# Months of history with one element that lacks its timestamp.
BROKEN_HISTORY = json.dumps(
    [{"id": f"{n}-0", "text": f"dictated {n}", "timestamp": f"{n}000"} for n in range(300, 0, -1)]
    + [{"id": "0-0", "text": "no timestamp"}], separators=(",", ":")).encode()

# Readable settings whose unknown keys hold what used to discard the file.
DEEP = "[" * 5000 + "]" * 5000
SETTINGS = ('{"language": "fr", "window": {"size": ' + DEEP + '}, "limit": 1e999,\n'
            ' "recording_mode": "toggle"}').encode()

LEFTOVERS = [".history.json.Ab12Cd", ".settings.json.Zz0099", "models/.ggml-small.bin.Qw3rTy"]
OTHERS = {
    "notes.txt": b"mine",
    ".history.json.bak": b"a backup of my own",
    "history.json.old": b"[]",
    "models/readme.txt": b"models go here",
    "models/.other.bin.Ab12Cd": b"not a model of ours",
    "models/.ggml-small.bin.part": b"another tool's download",
}


class ProgramOverLeftData(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.desk = TestDesktop(audio=False)
        cls.desk.start()
        cls.folder = cls.desk.dir / "data" / "io.quendrava.app"
        (cls.folder / "models").mkdir(parents=True)
        (cls.folder / "history.json").write_bytes(BROKEN_HISTORY)
        (cls.folder / "settings.json").write_bytes(SETTINGS)
        for name in LEFTOVERS:
            (cls.folder / name).write_bytes(b"\0" * (1 << 20))  # a partial write
        for name, content in OTHERS.items():
            (cls.folder / name).write_bytes(content)
        cls.program = cls.desk.spawn([PROGRAM], name="quendrava")
        cls.desk.wait_for_window("^Quendrava$", timeout=20)
        cls.report = cls.desk.wait_until(cls.probe_report, 20, "the probe page's report")

    @classmethod
    def tearDownClass(cls):
        cls.desk.stop()

    @classmethod
    def probe_report(cls):
        try:
            entries = json.loads((cls.folder / "history.json").read_text())
        except (OSError, ValueError):
            return None
        texts = [e["text"] for e in entries if e["text"].startswith("data:")]
        return json.loads(texts[0][len("data:"):]) if texts else None

    def log(self):
        return self.program.log_text()

    def test_leftover_temporary_files_are_removed_and_nothing_else(self):
        for name in LEFTOVERS:
            with self.subTest(name):
                self.assertFalse((self.folder / name).exists())
                self.assertIn("[Startup] Removed a leftover temporary file: " + str(self.folder / name) + "\n",
                              self.log())
        for name, content in OTHERS.items():
            with self.subTest(name):
                self.assertEqual((self.folder / name).read_bytes(), content)

    def test_unreadable_history_survives_the_save_beside_it(self):
        copies = sorted(self.folder.glob("history.json.unreadable-*"))
        self.assertEqual(len(copies), 1, [p.name for p in self.folder.iterdir()])
        self.assertRegex(copies[0].name, r"^history\.json\.unreadable-\d{8}T\d{6}Z$")
        self.assertEqual(copies[0].read_bytes(), BROKEN_HISTORY)
        self.assertEqual(self.log().count("[History] Kept the unreadable history.json as " + str(copies[0]) + "\n"), 1)
        # The new file holds what was saved since, and reads back.
        entries = json.loads((self.folder / "history.json").read_text())
        self.assertEqual([e["text"][:5] for e in entries], ["data:"])

    def test_deep_unknown_values_and_huge_numbers_do_not_discard_the_settings(self):
        self.assertIn("[Settings] Loaded from " + str(self.folder / "settings.json") +
                      ": hotkey=ctrl_shift_space, mode=toggle, stt=groq, llm=groq, lang=fr\n", self.log())
        self.assertEqual(self.report["settings"]["value"]["language"], "fr")
        # Nothing wrote over the file, and no copy was needed.
        self.assertEqual((self.folder / "settings.json").read_bytes(), SETTINGS)
        self.assertEqual(list(self.folder.glob("settings.json.unreadable-*")), [])

    def test_a_bridge_message_with_nul_and_junk_is_refused(self):
        self.assertIn("[Window] Refused a malformed bridge message: bridge message is not a JSON object\n", self.log())
        self.assertEqual(self.report["settings"]["value"]["language"], "fr")

    def test_page_input_cannot_forge_or_flood_a_log_line(self):
        log = self.log()
        self.assertIn("[Shortcut] Changing dictate\\n[Forged] line to: ctrl+alt+KeyQ\n", log)
        self.assertNotIn("\n[Forged]", log)
        flood = [line for line in log.splitlines() if line.startswith("[Shortcut] Changing xxx")]
        self.assertEqual(flood, ["[Shortcut] Changing " + "x" * 200 + "… (1048576 bytes) to: ctrl+alt+KeyQ"])
        # The page still gets the whole refusal.
        self.assertEqual(self.report["forged"],
                         {"ok": False, "error": "Unknown action: dictate\n[Forged] line. Use 'dictate' or 'command'."})
        self.assertFalse(self.report["flood"]["ok"])


if __name__ == "__main__":
    PROGRAM = sys.argv.pop(1)
    unittest.main()
