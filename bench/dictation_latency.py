#!/usr/bin/env python3
"""Latency of a real dictation: from the key release to the text in the entry.

    python3 bench/dictation_latency.py <quendrava> <entry_window> [--runs N] [--cloud-only]

In a private test desktop (and a private network: loopback only) the program is
driven as a user drives it: Ctrl+Shift+Space held on the desktop's own keyboard
(sent from this process, so the release is stamped right where the key-up goes
to the X server, with no helper process started in between), espeak-ng speech
played into the virtual microphone, the keys released. Every line of the
program's log and of the entry window is stamped on arrival with the monotonic
clock, so the time after the release splits as the pipeline's log lines split
it; the cloud stand-in stamps, on the same clock, when it had the whole upload
and when it began its reply. The service's own time is the stand-in's handling
of the request (recognition included); on the device it is whisper's own
"Transcribed in" figure. The program's overhead is the rest. Cloud path first,
then on-device (synthetic model).
"""
import argparse
import math
import os
import re
import signal
import statistics
import subprocess
import sys
import threading
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests"))
sys.path.insert(0, str(ROOT / "tests" / "e2e" / "dictation"))
from harness.desktop import TestDesktop  # noqa: E402
from harness.user_keyboard import UserKeyboard  # noqa: E402
from dictation_desktop import (SENTENCE, SENTENCES, SYNTHETIC_MODEL, APP_ID, RestartableStandin,  # noqa: E402
                               enter_private_network, speech)

KEYS = "ctrl+shift+space"
TOTAL = "TOTAL release → text"
SERVICE = "service's own time"


class StampedLines:
    """A child whose output lines are collected with their arrival times."""

    def __init__(self, argv, env, stream):
        self.lines = []  # (monotonic seconds, text)
        self.condition = threading.Condition()
        pipes = {"stderr": {"stderr": subprocess.PIPE, "stdout": subprocess.DEVNULL},
                 "stdout": {"stdout": subprocess.PIPE, "stderr": subprocess.DEVNULL}}[stream]
        self.process = subprocess.Popen(argv, env=env, stdin=subprocess.PIPE, start_new_session=True, **pipes)
        source = self.process.stderr if stream == "stderr" else self.process.stdout
        self.reader = threading.Thread(target=self._read, args=(source,), daemon=True)
        self.reader.start()

    def _read(self, source):
        for raw in source:
            stamp = time.monotonic()
            with self.condition:
                self.lines.append((stamp, raw.decode("utf-8", "replace").rstrip("\n")))
                self.condition.notify_all()

    def wait_for(self, pattern, after_index=0, timeout=30.0):
        """(stamp, line, index) of the first line from after_index on matching the regex."""
        regex = re.compile(pattern)
        deadline = time.monotonic() + timeout
        with self.condition:
            while True:
                for index in range(after_index, len(self.lines)):
                    if regex.search(self.lines[index][1]):
                        return self.lines[index][0], self.lines[index][1], index
                left = deadline - time.monotonic()
                if left <= 0:
                    tail = "\n".join(line for _, line in self.lines[-20:])
                    raise TimeoutError(f"no line matching {pattern!r}; last lines:\n{tail}")
                self.condition.wait(left)

    def send(self, line):
        self.process.stdin.write((line + "\n").encode())
        self.process.stdin.flush()

    def stop(self):
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGTERM)
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                os.killpg(self.process.pid, signal.SIGKILL)
                self.process.wait()


def capturing(desk, pid):
    return f'application.process.id = "{pid}"' in desk.run(["pactl", "list", "source-outputs"]).stdout


# (stage, the log line that ends it); the stages named by STANDIN_STAMPS end
# at the stand-in's stamps instead.
CLOUD_STAGES = [("release → engine sees it", r"^\[PTT\] Release"),
                ("stop task + microphone stop", r"^\[Audio\] \d+ samples at"),
                ("stop_capture (resample+WAV)", r"^\[Audio\] Total stop_capture"),
                ("upload (request at stand-in)", "started_at"),
                (SERVICE, "replied_at"),
                ("reply → done line", r"^\[PTT\] Done in"),
                ("to refocus", r"^\[Inject\] Refocusing previous app"),
                ("refocus (80 ms if moved away)", r"^\[Inject\] Calling keyboard::inject_text"),
                ("clipboard save + set", r"^\[keyboard\] Text set on clipboard")]
LOCAL_STAGES = [("release → engine sees it", r"^\[PTT\] Release"),
                ("stop + resample", r"^\[PTT\] Audio capture"),
                ("recognition (whisper)", r"^\[PTT\] Local STT:"),
                ("post-processing (/cleanup)", r"^\[PTT\] Done in"),
                ("to refocus", r"^\[Inject\] Refocusing previous app"),
                ("refocus (80 ms if moved away)", r"^\[Inject\] Calling keyboard::inject_text"),
                ("clipboard save + set", r"^\[keyboard\] Text set on clipboard")]
STANDIN_STAMPS = ("started_at", "replied_at")


def one_dictation(desk, keyboard, program, entry, wav, stages, expected, cloud):
    before_set = len(entry.lines)
    entry.send("set ")
    entry.wait_for(r"^ok$", before_set)
    program_mark, entry_mark = len(program.lines), len(entry.lines)
    keyboard.send(KEYS, True)
    deadline = time.monotonic() + 10
    while not capturing(desk, program.process.pid):
        if time.monotonic() > deadline:
            raise TimeoutError("the program did not open the microphone")
        time.sleep(0.01)
    desk.play_into_mic(wav)
    # The key-up requests leave with the XSync inside send().
    released = time.monotonic()
    keyboard.send(KEYS, False)
    _, ending, _ = program.wait_for(r"^\[Inject\] (SUCCESS|Text was empty|stop_recording error)", program_mark)
    if "SUCCESS" not in ending:
        return None, program_mark  # a miss of the recogniser: counted, not timed
    typed, _, _ = entry.wait_for(r"^text " + re.escape(expected) + "$", entry_mark)
    upload = cloud.requests("/transcribe", count=1)[0] if cloud is not None else None
    marks, previous, index = {}, released, program_mark
    for name, pattern in stages:
        if pattern in STANDIN_STAMPS:
            stamp = upload[pattern]
        else:
            stamp, _, index = program.wait_for(pattern, index)
        marks[name] = (stamp - previous) * 1000
        previous = stamp
    # The entry pastes on the chord's key-down, inside the 10 ms hold.
    marks["40 ms settle + paste in entry"] = (typed - previous) * 1000
    marks[TOTAL] = (typed - released) * 1000
    return marks, program_mark


def p95(values):
    """Nearest rank: the value that 95 % of the runs do not exceed."""
    ordered = sorted(values)
    return ordered[max(0, math.ceil(0.95 * len(ordered)) - 1)]


def load():
    return "load {:.2f} {:.2f} {:.2f}".format(*os.getloadavg())


def print_table(title, runs, service_ms, loads):
    print(f"\n{title}: {len(runs)} dictations, {loads[0]} at the start, {loads[1]} at the end")
    if not runs:
        print("  no dictation came through")
        return
    print(f"  {'stage (ms)':34s} {'median':>7s} {'p95':>7s} {'max':>7s}")

    def row(name, values):
        print(f"  {name:34s} {statistics.median(values):7.1f} {p95(values):7.1f} {max(values):7.1f}")
    for name in runs[0]:
        row(name, [run[name] for run in runs])
    if SERVICE not in runs[0]:
        row(SERVICE, service_ms)
    overhead = [run[TOTAL] - service for run, service in zip(runs, service_ms)]
    row("PROGRAM OVERHEAD (total - service)", overhead)
    print(f"  program overhead: median {statistics.median(overhead):.1f} ms, p95 {p95(overhead):.1f} ms")
    print("  every run's overhead, sorted: " + " ".join(f"{value:.0f}" for value in sorted(overhead)))


def run_path(desk, keyboard, program_path, entry_path, cloud, runs, on_device, log_path):
    data = desk.dir / "data" / APP_ID
    models = data / "models"
    if on_device:
        models.mkdir(parents=True, exist_ok=True)
        subprocess.run([sys.executable, str(SYNTHETIC_MODEL), str(models / "ggml-base.en.bin")], check=True,
                       capture_output=True)
    env = desk.env()
    env.update({"LANGUAGE": "en_US", "LANG": "en_US.UTF-8", "QUENDRAVA_API_BASE_URL": cloud.base_url})
    entry = StampedLines([entry_path, "--title", "Latency entry"], env, "stdout")
    program = StampedLines([program_path], env, "stderr")
    try:
        entry.wait_for(r"^ready$")
        program.wait_for(r"^\[KeyListener\] Listening")
        window = desk.wait_for_window("^Latency entry$")
        wav = speech(desk, SENTENCE, "bench-sentence")
        stages = LOCAL_STAGES if on_device else CLOUD_STAGES
        expected = "Hello world." if on_device else SENTENCE
        results, service, misses = [], [], []
        for run in range(runs):
            desk.focus_window(window)
            cloud.reset()
            marks, mark = one_dictation(desk, keyboard, program, entry, wav, stages, expected,
                                        None if on_device else cloud)
            if marks is None:
                misses.append(run + 1)
                program.wait_for(r"^\[Indicator\] Hidden", mark)
                continue
            results.append(marks)
            if on_device:
                _, line, _ = program.wait_for(r"^\[LocalSTT\] Transcribed in \d+ms", mark)
                service.append(float(re.search(r"in (\d+)ms", line).group(1)))
            else:
                service.append(marks[SERVICE])
            # Past the clipboard restore (800 ms) before the next one.
            program.wait_for(r"^\[Indicator\] Hidden", mark)
            time.sleep(1.0)
        if misses:
            print(f"{len(misses)} of {runs} dictations on this path came back empty (number {misses})", file=sys.stderr)
        return results, service
    finally:
        program.stop()
        entry.stop()
        if log_path:
            with open(log_path, "a", encoding="utf-8") as log:
                log.writelines(f"{stamp:.6f} {line}\n" for stamp, line in program.lines)
        if on_device:
            for model in models.glob("*.bin"):
                model.unlink()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("program")
    parser.add_argument("entry_window")
    parser.add_argument("--runs", type=int, default=30)
    parser.add_argument("--cloud-only", action="store_true", help="skip the on-device path")
    parser.add_argument("--log", help="append the program's log lines, stamped, to this file")
    args = parser.parse_args()
    enter_private_network()
    with TestDesktop() as desk, RestartableStandin(sentences=SENTENCES) as cloud:
        os.environ["DISPLAY"] = desk.display
        keyboard = UserKeyboard()
        try:
            loads = [load()]
            cloud_runs, cloud_service = run_path(desk, keyboard, args.program, args.entry_window, cloud, args.runs,
                                                 False, args.log)
            loads.append(load())
            if not args.cloud_only:
                local_runs, local_service = run_path(desk, keyboard, args.program, args.entry_window, cloud,
                                                     args.runs, True, args.log)
                loads.append(load())
        finally:
            keyboard.close()
    print_table("Cloud path (stand-in: pocketsphinx with a grammar)", cloud_runs, cloud_service, loads[0:2])
    if not args.cloud_only:
        print_table("On-device path (synthetic whisper model, /cleanup on the stand-in)", local_runs, local_service,
                    loads[1:3])


if __name__ == "__main__":
    main()
