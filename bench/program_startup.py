"""Prints how long the program takes from launch to its main window and to
the first command answered through the bridge, on a fresh test desktop.

    python3 bench/program_startup.py <quendrava_with_probe_pages> [rounds]
"""

import json
import statistics
import sys
import time
from pathlib import Path

sys.dont_write_bytecode = True
sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests"))
from harness.desktop import TestDesktop  # noqa: E402


def one_round(program):
    with TestDesktop(audio=False, notifications=False) as desk:
        history = desk.dir / "data" / "io.quendrava.app" / "history.json"
        start = time.monotonic()
        desk.spawn([program], name="quendrava")
        desk.wait_for_window("^Quendrava$", timeout=30)
        window = time.monotonic() - start

        def answered():
            try:
                return any(e["text"].startswith("main:") for e in json.loads(history.read_text()))
            except (OSError, ValueError):
                return False

        desk.wait_until(answered, 30, "the first answered command")
        return window, time.monotonic() - start


def main(program, rounds):
    results = [one_round(program) for _ in range(rounds)]
    windows = [w for w, _ in results]
    answers = [a for _, a in results]
    print(f"main window mapped   median {statistics.median(windows):.3f} s (max {max(windows):.3f})")
    print(f"probe page finished  median {statistics.median(answers):.3f} s (max {max(answers):.3f})")


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 3)
