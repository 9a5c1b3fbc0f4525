"""Run one command inside a fresh TestDesktop and return its exit status.

    python3 tests/harness/with_desktop.py [--mic-rate N] [--mic-channels N]
        [--no-audio] [--no-notifications] [--keep] -- <command...>
"""

import argparse
import signal
import sys
from pathlib import Path

sys.dont_write_bytecode = True  # the source tree is shared: leave no __pycache__ in it
sys.path.insert(0, str(Path(__file__).resolve().parent.parent))
from harness.desktop import TestDesktop  # noqa: E402


def parse_arguments(argv):
    parser = argparse.ArgumentParser(description=__doc__.strip().splitlines()[0])
    parser.add_argument("--mic-rate", type=int, default=16000)
    parser.add_argument("--mic-channels", type=int, default=1)
    parser.add_argument("--no-audio", action="store_true")
    parser.add_argument("--no-notifications", action="store_true")
    parser.add_argument("--keep", action="store_true", help="keep the desktop's folder")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args(argv)
    if args.command[:1] == ["--"]:
        args.command = args.command[1:]
    if not args.command:
        parser.error("no command given (put it after --)")
    return args


STOP_SIGNALS = (signal.SIGTERM, signal.SIGHUP, signal.SIGINT)


def stop_on_signal(signum, _frame):
    # Termination (ctest time-out, Ctrl+C) becomes an exception so that the desktop is
    # stopped on the way out; further signals must not interrupt that stop.
    for other in STOP_SIGNALS:
        signal.signal(other, signal.SIG_IGN)
    raise SystemExit(128 + signum)


def main(argv):
    args = parse_arguments(argv)
    for signum in STOP_SIGNALS:
        signal.signal(signum, stop_on_signal)
    desktop = TestDesktop(audio=not args.no_audio, notifications=not args.no_notifications,
                          mic_rate=args.mic_rate, mic_channels=args.mic_channels,
                          keep_dir=args.keep)
    with desktop:
        try:
            command = desktop.spawn(args.command, name="command", log=False)
        except OSError as error:
            print(f"with_desktop: cannot run {args.command[0]}: {error.strerror}",
                  file=sys.stderr)
            return 127
        command.wait_exit(None)
        status = command.returncode
        if status != 0:
            desktop.keep_dir = True  # its logs explain failures
    print(f"with_desktop: desktop up in {desktop.start_seconds:.2f} s, "
          f"down in {desktop.stop_seconds:.2f} s", file=sys.stderr)
    return status if status >= 0 else 128 - status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
