"""Prints how long the program takes from launch to its start banner and to the
first press of each hotkey it sees: the push-to-talk grab (Ctrl+Shift+Space)
and the Fn key of the key listener's tap. In each round one of the two keys is
tapped on the user's own keyboard every few milliseconds from the launch on,
until its press shows in the log (one key a round: a dictation the other
started would hold the press back). With --load N, N busy processes run beside
the program; pin everything with taskset to see it under load on few cores.

    taskset -c 0,1 python3 bench/hotkeys_ready.py <quendrava> [rounds] [--load N]
"""

import argparse
import re
import statistics
import subprocess
import sys
import time
from pathlib import Path

sys.dont_write_bytecode = True
TESTS = Path(__file__).resolve().parent.parent / "tests"
sys.path.insert(0, str(TESTS))
sys.path.insert(0, str(TESTS / "e2e" / "dictation"))
from harness.desktop import TestDesktop  # noqa: E402
from harness.user_keyboard import UserKeyboard  # noqa: E402
from dictation_desktop import enter_private_network  # noqa: E402

FN_KEYCODE = 93
TAP_INTERVAL = 0.005
BANNER = re.compile(r"^\[Quendrava\] Started!")
# What is tapped, and the line that shows its press was seen.
KEYS = {
    "push-to-talk": ("ctrl+shift+space", re.compile(r"^\[PTT\] Hold — start recording$")),
    "Fn": ("XF86Fn", re.compile(r"^\[Fn Key\] PRESSED")),
}


def one_round(program, key):
    """Seconds from the launch to the banner and to the first press of `key` seen."""
    keys, seen_line = KEYS[key]
    with TestDesktop(audio=False, notifications=False) as desk:
        desk.run(["xmodmap", "-e", f"keycode {FN_KEYCODE} = XF86Fn"], check=True)
        keyboard = UserKeyboard(desk.display)
        try:
            start = time.monotonic()
            process = desk.spawn([program], name="quendrava", extra_env={"LANGUAGE": "en_US", "LANG": "en_US.UTF-8"})
            banner = seen = None
            while seen is None:
                if time.monotonic() - start > 30:
                    raise RuntimeError(f"no {key} press seen within 30 s:\n{process.log_tail()}")
                keyboard.tap(keys)
                now = time.monotonic() - start
                lines = process.log_text().splitlines()
                if banner is None and any(BANNER.search(line) for line in lines):
                    banner = now
                if any(seen_line.search(line) for line in lines):
                    seen = now
                time.sleep(TAP_INTERVAL)
            return banner, seen
        finally:
            keyboard.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("rounds", type=int, nargs="?", default=5)
    parser.add_argument("--load", type=int, default=0, help="busy processes beside the program")
    options = parser.parse_args()
    enter_private_network()
    load = [subprocess.Popen([sys.executable, "-c", "while True: pass"]) for _ in range(options.load)]
    try:
        rounds = {key: [one_round(options.program, key) for _ in range(options.rounds)] for key in KEYS}
    finally:
        for busy in load:
            busy.kill()
            busy.wait()
    print(f"{options.program}: {options.rounds} rounds a key, {options.load} busy processes beside it")
    banners = [banner for results in rounds.values() for banner, _ in results]
    print(f"  launch to banner                   median {statistics.median(banners):.3f} s "
          f"(min {min(banners):.3f}, max {max(banners):.3f})")
    for key, results in rounds.items():
        seen = [s for _, s in results]
        gaps = [(s - banner) * 1000 for banner, s in results]
        print(f"  launch to {key + ' press seen':24} median {statistics.median(seen):.3f} s "
              f"(min {min(seen):.3f}, max {max(seen):.3f}); after the banner: "
              f"median {statistics.median(gaps):+.0f} ms (max {max(gaps):+.0f})")


if __name__ == "__main__":
    main()
