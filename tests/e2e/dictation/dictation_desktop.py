"""The pieces an end-to-end dictation run needs inside a TestDesktop: the program
as a user starts it, the entry window that receives the text, the cloud stand-in,
and the gestures (keys held with xdotool, speech played into the microphone)."""

import base64
import ctypes
import itertools
import json
import os
import re
import subprocess
import sys
import time
from pathlib import Path

from harness.processes import ManagedProcess
from harness.waiting import DesktopTimeout

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "support" / "cloud_standin"))
from standin_client import SERVER, CloudStandin  # noqa: E402

SYNTHETIC_MODEL = Path(__file__).resolve().parents[2] / "support" / "synthetic_model" / "make_model.py"

# Recognised reliably by the stand-in from espeak-ng speech, at 16 kHz mono and 48 kHz stereo.
SENTENCE = "my favourite colour is green and my brother likes blue"
OTHER_SENTENCE = "the quick brown fox jumps over the lazy dog"
INSTRUCTION = "make this sound more polite"
SENTENCES = [SENTENCE, OTHER_SENTENCE, INSTRUCTION]

APP_ID = "io.quendrava.app"
DEFAULT_SETTINGS = {
    "hotkey_mode": "ctrl_shift_space", "recording_mode": "push_to_talk", "dictate_shortcut": "ctrl+shift+Space",
    "command_shortcut": "ctrl+shift+KeyE", "stt_provider": "groq", "llm_provider": "groq", "language": "",
    "auto_inject": True, "sound_enabled": True, "indicator_enabled": True, "translate_source_language": "",
    "translate_target_language": "English", "rewrite_style": "professional",
}
_CLONE_NEWNET = 0x40000000


def enter_private_network():
    """Move this process (and so every child it starts) into a network namespace of
    its own with nothing but loopback: no packet can leave for another address."""
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.unshare(_CLONE_NEWNET) != 0:
        raise OSError(ctypes.get_errno(), "unshare(CLONE_NEWNET) failed")
    subprocess.run(["ip", "link", "set", "lo", "up"], check=True)


class RestartableStandin(CloudStandin):
    """The stand-in, started again on the port it had, as a service coming back would."""

    def start(self):
        if self.port is None:
            return super().start()
        command = [sys.executable, SERVER, "--port", str(self.port)] + \
            [arg for s in self.sentences for arg in ("--sentence", s)]
        self.process = subprocess.Popen(command, stdout=subprocess.PIPE, text=True)
        line = self.process.stdout.readline()
        if line.strip() != f"PORT={self.port}":
            self.stop()
            raise RuntimeError(f"cloud stand-in did not start again on {self.port}: {line!r}")
        return self


class Program:
    """The program run in the desktop with a private home, its log being its stderr."""

    def __init__(self, desk, program, *, cloud=None, settings=None, model=False, model_options=(),
                 extra_env=None, wrapper=()):
        self.desk = desk
        self.data_dir = desk.dir / "data" / APP_ID
        self.data_dir.mkdir(parents=True, exist_ok=True)
        if settings is not None:
            (self.data_dir / "settings.json").write_text(json.dumps(dict(DEFAULT_SETTINGS, **settings)))
        if model:
            # The system language below is English: the program looks for base.en.
            models = self.data_dir / "models"
            models.mkdir(exist_ok=True)
            subprocess.run([sys.executable, os.fspath(SYNTHETIC_MODEL), os.fspath(models / "ggml-base.en.bin"),
                            *model_options], check=True, capture_output=True)
        env = {"LANGUAGE": "en_US", "LANG": "en_US.UTF-8"}
        if cloud is not None:
            env["QUENDRAVA_API_BASE_URL"] = cloud.base_url
        env.update(extra_env or {})
        self.started_at = time.monotonic()
        self.process = desk.spawn([*wrapper, program], name=self._log_name(desk), extra_env=env)

    @staticmethod
    def _log_name(desk):
        """quendrava, then quendrava-2 and on: a program started again in the desktop has a log of its own."""
        names = itertools.chain(["quendrava"], (f"quendrava-{number}" for number in itertools.count(2)))
        return next(name for name in names if not (desk.dir / "logs" / f"{name}.log").exists())

    @property
    def pid(self):
        return self.process.pid

    def log(self):
        return self.process.log_text()

    def log_lines(self):
        return self.log().splitlines()

    def log_tail(self, lines=30):
        """The last lines of the log, for a failure message."""
        return "\n--- program log tail ---\n" + "\n".join(self.log_lines()[-lines:])

    def lines_matching(self, pattern, after=0):
        regex = re.compile(pattern)
        return [line for line in self.log_lines()[after:] if regex.search(line)]

    def wait_for_line(self, pattern, timeout=20.0, after=0):
        """The first log line (from line index `after` on) matching the regex."""
        regex = re.compile(pattern)

        def found():
            if not self.process.running():
                raise AssertionError(f"the program exited ({self.process.returncode}):\n{self.log()}")
            return next((line for line in self.log_lines()[after:] if regex.search(line)), None)
        try:
            return self.desk.wait_until(found, timeout, f"a log line matching {pattern!r}")
        except DesktopTimeout as error:
            raise DesktopTimeout(f"{error}{self.log_tail()}") from None

    def wait_ready(self):
        """Started, shortcuts registered and the key listener listening."""
        self.wait_for_line(r"^\[Quendrava\] Started!")
        self.wait_for_line(r"^\[KeyListener\] Listening for Fn key")

    def capturing(self):
        """True while the program has a running (not corked) recording stream on the microphone."""
        listing = self.desk.run(["pactl", "list", "source-outputs"]).stdout
        for output in listing.split("Source Output #")[1:]:
            if f'application.process.id = "{self.pid}"' in output and "Corked: no" in output:
                return True
        return False

    def wait_capturing(self, timeout=10.0):
        self.desk.wait_until(self.capturing, timeout, "the program to open the microphone")

    def main_window(self):
        return self.desk.wait_for_window("^Quendrava$")

    def wait_main_window_in_front(self):
        """Until the main window is the active one, as it becomes by itself after the start.
        Under load xfwm4 now and then leaves a newly mapped window unfocused: it is then
        activated, as a user would click it."""
        main = self.main_window()
        try:
            self.desk.wait_until(lambda: self.desk.active_window() == main, 3.0, "the main window in front")
        except DesktopTimeout:
            self.desk.focus_window(main)
        return main

    def indicator_windows(self, mapped_only):
        """Windows of the program with the notification type: the recording indicator."""
        search = ["xdotool", "search"] + (["--onlyvisible"] if mapped_only else []) + ["--class", APP_ID]
        ids = [int(w) for w in self.desk.run(search).stdout.split()]
        return [w for w in ids
                if "NOTIFICATION" in (self.desk.xprop(w, "_NET_WM_WINDOW_TYPE") or "")]


class EntryWindow:
    """The GTK test window with a text entry; it reports its entry's text on stdout."""

    def __init__(self, desk, program, title="Entry window", options=()):
        self.desk = desk
        read_fd, self._commands = os.pipe()
        self.log_path = desk.dir / "logs" / (re.sub(r"\W+", "-", title.lower()) + ".log")
        try:
            self.process = ManagedProcess("entry-window", [program, "--title", title, *options], desk.env(),
                                          log_path=self.log_path, stdin=read_fd)
        finally:
            os.close(read_fd)
        self.wait_for_output(lambda lines: "ready" in lines, "the entry window to map")
        self.window = desk.wait_for_window(f"^{re.escape(title)}$")

    def stop(self):
        if self._commands is not None:
            os.close(self._commands)
            self._commands = None
        self.process.stop()

    def close(self):
        """Closes the window as its program does when it quits, and waits until it is gone."""
        os.write(self._commands, b"quit\n")
        if not self.process.wait_exit(10.0):
            raise AssertionError(f"the entry window {self.window:#x} did not quit")
        self.stop()

    def output(self):
        return self.log_path.read_text(errors="replace").splitlines() if self.log_path.exists() else []

    def wait_for_output(self, condition, what, timeout=10.0):
        return self.desk.wait_until(lambda: condition(self.output()), timeout, what)

    def command(self, line):
        """Send one command and wait for its "ok"."""
        oks = self.output().count("ok")
        os.write(self._commands, (line + "\n").encode())
        self.wait_for_output(lambda lines: lines.count("ok") > oks, f"the entry window to do {line!r}")

    def text(self):
        """The entry's current text (the last change it reported)."""
        changes = [line for line in self.output() if line == "text" or line.startswith("text ")]
        return changes[-1][5:] if changes else ""

    def wait_for_text(self, expected, timeout=30.0):
        try:
            return self.desk.wait_until(lambda: self.text() == expected, timeout, f"the entry to hold {expected!r}")
        except Exception:
            raise AssertionError(f"entry holds {self.text()!r}, expected {expected!r}") from None

    def clipboard(self):
        """The CLIPBOARD text as the entry window reads it (None when it holds no text)."""
        return self._selection("clip")

    def primary(self):
        """The PRIMARY selection's text as the entry window reads it (None when there is none)."""
        return self._selection("primary")

    def _selection(self, name):
        before = len(self.output())
        os.write(self._commands, f"{name}?\n".encode())
        line = self.desk.wait_until(
            lambda: next((l for l in self.output()[before:] if l == f"{name}-none" or l.startswith(f"{name} ")),
                         None),
            10.0, f"the entry window to answer {name}?")
        return None if line == f"{name}-none" else line[len(name) + 1:]

    def keysym(self, keycode):
        """The name of what the entry's GTK reads the key as now (first group, no modifier)."""
        before = len(self.output())
        os.write(self._commands, f"keysym {keycode}\n".encode())
        line = self.desk.wait_until(
            lambda: next((l for l in self.output()[before:] if l.startswith("keysym ")), None),
            10.0, "the entry window to answer keysym")
        return line[len("keysym "):]

    def focus(self):
        self.desk.focus_window(self.window)

    def copy_to_clipboard(self, text):
        """Put text on the clipboard the way a user does: select it in the entry, Ctrl+C."""
        self.focus()
        self.command(f"set {text}")
        self.command(f"select 0 {len(text)}")
        self.desk.run(["xdotool", "key", "--clearmodifiers", "ctrl+c"], check=True)
        self.desk.wait_until(lambda: self.clipboard() == text, 10.0, "the copied text on the clipboard")
        self.command("set ")


class TerminalRunningCat:
    """A terminal emulator whose shell printed a line and then became `cat`, which
    writes what it is typed into a file as it comes (no line editing, no echo).
    Ctrl+C would interrupt it; Ctrl+V would reach it as a ^V."""

    COMMANDS = {
        "xterm": ["xterm", "-title", "Terminal xterm", "-e"],
        "xfce4-terminal": ["xfce4-terminal", "--disable-server", "--hide-menubar", "--hide-toolbar",
                           "--hide-scrollbar", "--title", "Terminal xfce4-terminal", "-x"],
    }

    def __init__(self, desk, program):
        self.desk = desk
        self.folder = desk.dir / f"terminal-{program}"
        self.folder.mkdir()
        script = (f"printf 'select this line\\n'; stty -icanon -echo; echo $$ > '{self.folder / 'cat-pid'}'; "
                  f"exec cat > '{self.folder / 'received'}'")
        self.process = desk.spawn([*self.COMMANDS[program], "sh", "-c", script], name=program)
        desk.wait_until(self.cat_running, 10.0, f"cat to run in {program}")
        self.window = desk.wait_for_window(f"^Terminal {program}$")

    def cat_running(self):
        pid_file = self.folder / "cat-pid"
        pid = pid_file.read_text().strip() if pid_file.exists() else ""
        try:
            return bool(pid) and Path(f"/proc/{pid}/comm").read_text().strip() == "cat"
        except FileNotFoundError:
            return False

    def received(self):
        path = self.folder / "received"
        return path.read_bytes().decode(errors="replace") if path.exists() else ""

    def focus(self):
        self.desk.focus_window(self.window)

    def select_printed_line(self):
        """Triple-click the printed line, as a user selects it: the terminal
        selects it with its line break."""
        xdotool(self.desk, "mousemove", "--window", str(self.window), "12", "9",
                "click", "--repeat", "3", "--delay", "60", "1")

    def stop(self):
        self.process.stop()


def keep_uploads(cloud, folder):
    """Write the audio of every request the stand-in recorded into `folder`,
    named by its order and path (upload-1-transcribe.wav)."""
    folder.mkdir(exist_ok=True)
    for request in cloud.requests():
        for part in request.get("parts") or []:
            if part["name"] == "audio":
                name = f"upload-{request['seq']}-{request['path'].strip('/').replace('/', '-')}.wav"
                (folder / name).write_bytes(base64.b64decode(part["base64"]))


def keyboard_mapping(desk):
    """The server's whole keyboard mapping (keys, types, actions, modifiers), as xkbcomp writes it out."""
    return desk.run(["xkbcomp", "-w", "0", "-xkb", desk.display, "-"], check=True).stdout


def map_every_unmapped_key(desk):
    """Gives each key that makes nothing a keysym, so that no key is left to lend."""
    listing = desk.run(["xmodmap", "-pke"], check=True).stdout
    for line in listing.splitlines():
        keycode, _, keysyms = line.partition("=")
        if keycode.startswith("keycode") and not keysyms.strip():
            desk.run(["xmodmap", "-e", f"{keycode.strip()} = F20"], check=True)


def xdotool(desk, *args):
    desk.run(["xdotool", *args], check=True)


def user_keys(desk, *args):
    """The user's own keyboard: the keys the program's modifier watch sees."""
    desk.user_keys(*args)


def speech(desk, text, name):
    """A WAV of the sentence at the microphone's own rate and channels, followed
    by the short silence a person leaves before letting go of the keys, so that
    the whole sentence has passed the sound server before the release."""
    spoken = desk.speak_to_wav(text, desk.dir / f"{name}-spoken.wav", rate=desk.mic_rate, channels=desk.mic_channels)
    padded = desk.dir / f"{name}.wav"
    subprocess.run(["sox", str(spoken), str(padded), "pad", "0", "0.8"], check=True)
    return padded


COMMAND_SHORTCUT = "ctrl+shift+e"


def speak_instruction(desk, program, wav, keys=COMMAND_SHORTCUT, while_speaking=lambda: None):
    """Command mode as a person uses it: the shortcut held until the recording
    starts (the selection is read while its key is down), the instruction
    spoken, the shortcut pressed again."""
    xdotool(desk, "keydown", keys)
    try:
        program.wait_capturing()
    finally:
        xdotool(desk, "keyup", keys)
    while_speaking()
    desk.play_into_mic(wav)
    xdotool(desk, "key", keys)


def hold_and_speak(desk, program, keys, wav, keyboard=xdotool, once_recording=lambda: None):
    """Hold the keys, wait for the recording to start, speak, release the keys."""
    keyboard(desk, "keydown", keys)
    try:
        program.wait_capturing()
        once_recording()
        desk.play_into_mic(wav)
    finally:
        keyboard(desk, "keyup", keys)
