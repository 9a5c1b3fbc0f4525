"""The real program over its own data files, in the test desktop, driven through
its main page in WebKit's inspector: a settings change it has answered survives
a kill that follows at once, even behind a flood of history reads; and a FIFO,
a link to /dev/zero or an oversized file where a data file or the model belongs
neither blocks nor floods it.

    python3 test_data_files.py <quendrava> [TestClass ...]
"""

import contextlib
import json
import os
import shutil
import signal
import stat
import sys
import time
import unittest
from pathlib import Path

from harness.desktop import TestDesktop
from e2e.dictation.dictation_desktop import APP_ID, DEFAULT_SETTINGS, enter_private_network

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "pages"))
from inspector import main_page  # noqa: E402

PROGRAM = None
INSPECTOR = "127.0.0.1:9222"
# A full history: every read of it parses 500 entries.
FULL_HISTORY = json.dumps([{"id": f"{n}-0", "text": f"dictated sentence number {n} " * 8, "timestamp": f"{n}000"}
                           for n in range(500, 0, -1)])
QUEUED_READS = 300
# A program past this is reading without bound: it is stopped before it takes the machine.
MEMORY_BOUND_KIB = 1 << 20


def memory_kib(process, field):
    for line in Path(f"/proc/{process.pid}/status").read_text().splitlines():
        if line.startswith(field + ":"):
            return int(line.split()[1])
    return 0


class DataFilesCase(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.desk = TestDesktop(audio=False)
        cls.desk.start()
        cls.data = cls.desk.dir / "data" / APP_ID
        cls.runs = 0

    @classmethod
    def tearDownClass(cls):
        cls.desk.stop()

    @contextlib.contextmanager
    def program_over(self, prepare):
        """A fresh data folder, made ready by `prepare(folder)`, and the program over
        it with its main page, stopped when the block ends: one program owns the
        application id at a time."""
        shutil.rmtree(self.data, ignore_errors=True)
        (self.data / "models").mkdir(parents=True)
        prepare(self.data)
        type(self).runs += 1
        env = {"LANGUAGE": "en_US", "LANG": "en_US.UTF-8", "WEBKIT_INSPECTOR_HTTP_SERVER": INSPECTOR}
        program = self.desk.spawn([PROGRAM], name=f"quendrava-{self.runs}", extra_env=env)
        began = time.monotonic()
        page = None

        def started():
            if memory_kib(program, "VmRSS") > MEMORY_BOUND_KIB:
                raise AssertionError(f"over {MEMORY_BOUND_KIB // 1024} MiB while starting: reading without bound")
            return "[Quendrava] Started!" in program.log_text()
        try:
            self.desk.wait_until(started, 20, "the program to start", interval=0.02)
            self.start_seconds = time.monotonic() - began
            page = main_page(self.desk, INSPECTOR)
            yield program, page
        finally:
            if page:
                page.close()
            program.stop()

    @staticmethod
    def invoke(page, command, args="{}"):
        return page.evaluate(f"window.quendrava.invoke({command!r}, {args}).then((v) => ({{ok: v}}), "
                             f"(e) => ({{error: String(e)}}))", timeout=10)

    def stored_settings(self):
        return json.loads((self.data / "settings.json").read_text())


class AnswersAreOnDisk(DataFilesCase):
    CASES = [
        ("update_settings", "{updates: {language: 'de'}}", "language", "de"),
        ("change_shortcut", "{action: 'dictate', shortcutStr: 'ctrl+alt+KeyD'}", "dictate_shortcut", "ctrl+alt+KeyD"),
        ("reset_shortcuts", "{}", "command_shortcut", "ctrl+shift+KeyE"),
    ]

    def test_an_answered_change_survives_a_kill_behind_queued_history_reads(self):
        def prepare(folder):
            (folder / "history.json").write_text(FULL_HISTORY)
            (folder / "settings.json").write_text(json.dumps(dict(DEFAULT_SETTINGS, command_shortcut="alt+KeyC")))

        for command, args, key, value in self.CASES:
            with self.subTest(command):
                with self.program_over(prepare) as (program, page):
                    answer = page.evaluate(f"""(async () => {{
                        const bridge = window.quendrava;
                        const reads = [];
                        for (let i = 0; i < {QUEUED_READS}; i++) reads.push(bridge.invoke('load_history'));
                        const began = performance.now();
                        const answer = await bridge.invoke({command!r}, {args}).then((v) => ({{ok: v}}),
                                                                                    (e) => ({{error: String(e)}}));
                        answer.ms = performance.now() - began;
                        return answer;
                    }})()""")
                    # Power lost the moment the page had its answer.
                    os.killpg(program.pid, signal.SIGKILL)
                    program.stop()
                    self.assertIn("ok", answer, answer)
                    print(f"{command} answered in {answer['ms']:.0f} ms behind {QUEUED_READS} history reads",
                          file=sys.stderr)
                    self.assertEqual(self.stored_settings()[key], value, program.log_text())


class FilesThatAreNotRegular(DataFilesCase):
    def kept_copy(self, name):
        copies = sorted(self.data.glob(f"{name}.unreadable-*"))
        self.assertEqual(len(copies), 1, [p.name for p in self.data.iterdir()])
        return copies[0]

    def test_a_data_file_that_is_not_a_regular_file_is_kept_aside_and_every_write_lands(self):
        padded = ('{"language": "fr"}' + " " * (1 << 20)).encode()
        cases = [
            ("settings.json", "a FIFO", os.mkfifo, "is not a regular file", stat.S_ISFIFO),
            ("settings.json", "a link to /dev/zero", lambda p: p.symlink_to("/dev/zero"), "is not a regular file",
             stat.S_ISLNK),
            ("settings.json", "over 1 MiB", lambda p: p.write_bytes(padded), "is larger than 1048576 bytes",
             stat.S_ISREG),
            ("history.json", "a FIFO", os.mkfifo, "is not a regular file", stat.S_ISFIFO),
            ("history.json", "a link to /dev/zero", lambda p: p.symlink_to("/dev/zero"), "is not a regular file",
             stat.S_ISLNK),
        ]
        tags = {"settings.json": "[Settings]", "history.json": "[History]"}
        for name, kind, make, reason, kept_kind in cases:
            prepare = lambda folder: make(folder / name)  # noqa: E731
            with self.subTest(f"{name} as {kind}"), self.program_over(prepare) as (program, page):
                saved = self.invoke(page, "save_history_entry", "{text: 'kept'}")
                self.assertIn("ok", saved, saved)
                self.assertEqual(self.invoke(page, "load_history")["ok"], [saved["ok"]])
                updated = self.invoke(page, "update_settings", "{updates: {language: 'it'}}")
                self.assertIn("ok", updated, updated)
                self.assertEqual(self.stored_settings()["language"], "it")
                self.assertIn(f"{tags[name]} File not read: {self.data / name} {reason}\n", program.log_text())
                copy = self.kept_copy(name)
                self.assertTrue(kept_kind(os.lstat(copy).st_mode), copy)
                if kind == "over 1 MiB":
                    self.assertEqual(copy.read_bytes(), padded)
                for data_file in ("settings.json", "history.json"):
                    self.assertTrue(stat.S_ISREG(os.lstat(self.data / data_file).st_mode), data_file)
                peak = memory_kib(program, "VmHWM")
                print(f"{name} as {kind}: started in {self.start_seconds:.2f} s, peak memory {peak // 1024} MiB",
                      file=sys.stderr)
                self.assertLess(peak, MEMORY_BOUND_KIB, "read without bound")

    def test_a_fifo_as_the_model_file_is_refused_without_blocking_the_start(self):
        model = self.data / "models" / "ggml-base.en.bin"
        with self.program_over(lambda folder: os.mkfifo(model)) as (program, page):
            print(f"model file as a FIFO: started in {self.start_seconds:.2f} s", file=sys.stderr)
            self.assertIn(f"[LocalSTT] Model file rejected: {model} is not a regular file\n", program.log_text())
            self.assertIn("[Startup] Local STT failed to load:", program.log_text())
            self.assertEqual(self.invoke(page, "local_stt_status")["ok"]["model_loaded"], False)


if __name__ == "__main__":
    PROGRAM = sys.argv.pop(1)
    enter_private_network()
    unittest.main()
