"""Prints how long a test desktop takes to come up and go down, per configuration.

    python3 bench/desktop_startup.py [rounds]
"""

import statistics
import sys
from pathlib import Path

sys.dont_write_bytecode = True
sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests"))
from harness.desktop import TestDesktop  # noqa: E402

CONFIGURATIONS = {
    "full": {},
    "no notifications": {"notifications": False},
    "no audio": {"audio": False},
    "display and window manager only": {"audio": False, "notifications": False},
}


def main(rounds):
    for label, options in CONFIGURATIONS.items():
        ups, downs = [], []
        for _ in range(rounds):
            with TestDesktop(**options) as desktop:
                pass
            ups.append(desktop.start_seconds)
            downs.append(desktop.stop_seconds)
        print(f"{label:32} up {statistics.median(ups):.3f} s (max {max(ups):.3f})  "
              f"down {statistics.median(downs):.3f} s (max {max(downs):.3f})")


if __name__ == "__main__":
    main(int(sys.argv[1]) if len(sys.argv) > 1 else 5)
