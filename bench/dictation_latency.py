#!/usr/bin/env python3
"""Latency of a real dictation: from the key release to the text in the entry.

    python3 bench/dictation_latency.py <quendrava> <entry_window> [--runs N]

In a private test desktop (and a private network: loopback only) the program is
driven as a user drives it: Ctrl+Shift+Space held with xdotool, espeak-ng speech
played into the virtual microphone, the keys released. Every line of the
program's log and of the entry window is stamped on arrival with the monotonic
clock, so the time after the release splits as the pipeline's log lines split
it. Next to it: the recognition alone (pocketsphinx of the stand-in run again on
the very upload, or whisper's own "Transcribed in" figure). The program's own
overhead is the difference. Cloud path first, then on-device (synthetic model).
"""
import argparse
import base64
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
from dictation_desktop import (SENTENCE, SENTENCES, SYNTHETIC_MODEL, APP_ID, RestartableStandin,  # noqa: E402
                               enter_private_network, speech, xdotool)

sys.path.insert(0, str(ROOT / "tests" / "support" / "cloud_standin"))
import recogniser  # noqa: E402

KEYS = "ctrl+shift+space"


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


CLOUD_STAGES = [("hotkey release seen", r"^\[PTT\] Release"),
                ("stop_capture (WAV)", r"^\[Audio\] Total stop_capture"),
                ("upload + recognition", r"^\[PTT\] Done in"),
                ("to refocus", r"^\[Inject\] Refocusing previous app"),
                ("refocus", r"^\[Inject\] Calling keyboard::inject_text")]
LOCAL_STAGES = [("hotkey release seen", r"^\[PTT\] Release"),
                ("stop + resample", r"^\[PTT\] Audio capture"),
                ("recognition (whisper)", r"^\[PTT\] Local STT:"),
                ("post-processing (/cleanup)", r"^\[PTT\] Done in"),
                ("to refocus", r"^\[Inject\] Refocusing previous app"),
                ("refocus", r"^\[Inject\] Calling keyboard::inject_text")]


def one_dictation(desk, program, entry, wav, stages, expected):
    before_set = len(entry.lines)
    entry.send("set ")
    entry.wait_for(r"^ok$", before_set)
    program_mark, entry_mark = len(program.lines), len(entry.lines)
    xdotool(desk, "keydown", KEYS)
    deadline = time.monotonic() + 10
    while not capturing(desk, program.process.pid):
        if time.monotonic() > deadline:
            raise TimeoutError("the program did not open the microphone")
        time.sleep(0.01)
    desk.play_into_mic(wav)
    released = time.monotonic()
    xdotool(desk, "keyup", KEYS)
    marks, previous, index = {}, released, program_mark
    for name, pattern in stages:
        stamp, _, index = program.wait_for(pattern, index)
        marks[name] = (stamp - previous) * 1000
        previous = stamp
    _, ending, _ = program.wait_for(r"^\[Inject\] (SUCCESS|Text was empty|stop_recording error)", program_mark)
    if "SUCCESS" not in ending:
        return None, program_mark  # a miss of the recogniser: counted, not timed
    typed, line, _ = entry.wait_for(r"^text " + re.escape(expected) + "$", entry_mark)
    marks["paste until text in entry"] = (typed - previous) * 1000
    marks["TOTAL release → text"] = (typed - released) * 1000
    return marks, program_mark


def print_table(title, runs, recognition_ms):
    print(f"\n{title} ({len(runs)} dictations, ms: median  min  max)")
    for name in runs[0]:
        values = [run[name] for run in runs]
        print(f"  {name:32s} {statistics.median(values):7.1f} {min(values):7.1f} {max(values):7.1f}")
    total = statistics.median(run["TOTAL release → text"] for run in runs)
    alone = statistics.median(recognition_ms)
    print(f"  {'recognition alone':32s} {alone:7.1f} {min(recognition_ms):7.1f} {max(recognition_ms):7.1f}")
    print(f"  {'program overhead (median)':32s} {total - alone:7.1f}")


def run_path(desk, program_path, entry_path, cloud, runs, on_device):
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
        results, recognition, misses = [], [], 0
        for _ in range(runs):
            desk.focus_window(window)
            cloud.reset()
            marks, mark = one_dictation(desk, program, entry, wav, stages, expected)
            if marks is None:
                misses += 1
                program.wait_for(r"^\[Indicator\] Hidden", mark)
                continue
            results.append(marks)
            if on_device:
                _, line, _ = program.wait_for(r"^\[LocalSTT\] Transcribed in \d+ms", mark)
                recognition.append(float(re.search(r"in (\d+)ms", line).group(1)))
            else:
                upload = cloud.requests("/transcribe", count=1)[0]
                audio = next(p for p in upload["parts"] if p["name"] == "audio")
                started = time.monotonic()
                text = recogniser.recognise(base64.b64decode(audio["base64"]), SENTENCES)
                recognition.append((time.monotonic() - started) * 1000)
                assert text == SENTENCE, text
            # Past the clipboard restore (800 ms) before the next one.
            program.wait_for(r"^\[Indicator\] Hidden", mark)
            time.sleep(1.0)
        if misses:
            print(f"{misses} of {runs} dictations on this path came back empty", file=sys.stderr)
        return results, recognition
    finally:
        program.stop()
        entry.stop()
        if on_device:
            for model in models.glob("*.bin"):
                model.unlink()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("program")
    parser.add_argument("entry_window")
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    enter_private_network()
    with TestDesktop() as desk, RestartableStandin(sentences=SENTENCES) as cloud:
        cloud_runs, cloud_recognition = run_path(desk, args.program, args.entry_window, cloud, args.runs, False)
        local_runs, local_recognition = run_path(desk, args.program, args.entry_window, cloud, args.runs, True)
    print_table("Cloud path (stand-in: pocketsphinx with a grammar)", cloud_runs, cloud_recognition)
    print_table("On-device path (synthetic whisper model, /cleanup on the stand-in)", local_runs, local_recognition)


if __name__ == "__main__":
    main()
