"""TestDesktop: a private X11 desktop for one test.

Xvfb, a private session bus, xfwm4, dunst and PulseAudio with a virtual microphone and
speaker, each logging into a private folder and stopped by pid in reverse order."""

import os
import re
import select
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path
from typing import NamedTuple

from .dbus_wire import parse_stream
from .processes import ManagedProcess
from .sound import sound_stats, speak_to_wav
from .waiting import DesktopError, DesktopTimeout, wait_until

MIC_SINK = "vmicsink"          # play into this sink to speak into the microphone
MIC_SOURCE = "vmic"            # the microphone (default source)
SPEAKER = "vspk"               # the speaker (default sink)
SPEAKER_MONITOR = "vspk.monitor"
SPEAKER_RATE, SPEAKER_CHANNELS = 48000, 2

_USER_KEYBOARD = Path(__file__).resolve().parent / "user_keyboard.py"
_PROBE_INTERFACE = "io.quendrava.harness"
_NOTIFY_RULE = "type='method_call',interface='org.freedesktop.Notifications',member='Notify'"
_PROBE_RULE = f"type='signal',interface='{_PROBE_INTERFACE}'"
# Variables that would lead children to the real user's session.
_OUTSIDE_SESSION_VARS = ("WAYLAND_DISPLAY", "XAUTHORITY", "SESSION_MANAGER", "DISPLAY",
                         "DBUS_SESSION_BUS_ADDRESS", "PULSE_SERVER", "PULSE_COOKIE",
                         "XDG_SESSION_TYPE", "XDG_CURRENT_DESKTOP", "AT_SPI_BUS_ADDRESS")


class Notification(NamedTuple):
    app_name: str
    summary: str
    body: str
    replaces_id: int
    app_icon: str
    actions: list
    hints: dict
    expire_timeout: int


def _notification(notify_arguments):
    app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout = \
        notify_arguments
    return Notification(app_name, summary, body, replaces_id, app_icon, actions, hints,
                        expire_timeout)


class SoundCapture:
    """A parecord of one PulseAudio source into a WAV file, running until stop()."""

    def __init__(self, desktop, source, path, rate, channels):
        self.path = Path(path)
        self.source = source
        self._process = desktop.spawn(
            ["parecord", "-d", source, f"--rate={rate}", f"--channels={channels}",
             "--format=s16le", "--file-format=wav", "--latency-msec=20", os.fspath(self.path)],
            name=f"parecord-{source}")
        # Capturing starts once the stream is connected; before that sound would be lost.
        desktop.wait_until(lambda: self._connected(desktop), desktop.ready_timeout,
                           f"parecord to connect to {source}")
        self.stats = None

    def _connected(self, desktop):
        if not self._process.running():
            raise DesktopError(f"parecord of {self.source} exited: {self._process.log_tail()}")
        listing = desktop.run(["pactl", "list", "source-outputs"]).stdout
        return f'application.process.id = "{self._process.pid}"' in listing

    def stop(self):
        """Stop recording (the WAV is finalised) and return its SoundStats."""
        if self.stats is None:
            self._process.stop()
            self.stats = sound_stats(self.path)
        return self.stats

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


class TestDesktop:
    """Context manager: `with TestDesktop() as desk: desk.run([...], ...)`."""

    def __init__(self, *, audio=True, notifications=True, mic_rate=16000, mic_channels=1,
                 screen="1280x800x24", ready_timeout=10.0, keep_dir=False):
        self.audio = audio
        self.notifications_enabled = notifications
        self.mic_rate = mic_rate
        self.mic_channels = mic_channels
        self.screen = screen
        self.ready_timeout = ready_timeout
        self.keep_dir = keep_dir
        self.dir = None
        self.display = None
        self.bus_address = None
        self.start_seconds = None
        self.stop_seconds = None
        self._processes = []
        self._monitor_path = None
        self._spawn_count = 0

    # -- lifecycle -------------------------------------------------------------------

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, exc_type, exc, tb):
        self.stop(keep_dir=self.keep_dir or exc_type is not None)

    def start(self):
        """Start every service and wait until each is ready; on failure stop what started."""
        began = time.monotonic()
        self.dir = Path(tempfile.mkdtemp(prefix="quendrava-desktop-"))
        for sub in ("logs", "home", "config/pulse", "data", "cache", "state", "pulse",
                    "dbus-services"):
            (self.dir / sub).mkdir(parents=True, exist_ok=True)
        try:
            self._start_xvfb()
            self._start_bus()
            # The rest start side by side; each returns the wait for its readiness.
            pending = [self._start_window_manager()]
            if self.notifications_enabled:
                self._start_notification_monitor()
                pending.append(self._start_notification_daemon())
            if self.audio:
                pending.append(self._start_pulseaudio())
            for wait_until_ready in pending:
                wait_until_ready()
        except BaseException:
            self.stop(keep_dir=True)
            raise
        self.start_seconds = time.monotonic() - began

    def stop(self, keep_dir=False):
        """Stop everything started (services and spawned commands) by pid, newest first."""
        began = time.monotonic()
        while self._processes:
            process = self._processes.pop()
            try:
                process.stop()
            except Exception as error:  # keep stopping the others
                print(f"harness: stopping {process.name} ({process.pid}) failed: {error}",
                      file=sys.stderr)
        if self.dir is not None:
            if keep_dir:
                print(f"harness: desktop logs kept in {self.dir}", file=sys.stderr)
            else:
                shutil.rmtree(self.dir, ignore_errors=True)
        self.stop_seconds = time.monotonic() - began

    def pids(self):
        """Pids of the processes started and not yet stopped, oldest first."""
        return [p.pid for p in self._processes]

    def env(self):
        """Environment for children: this desktop only, with a private home."""
        env = {k: v for k, v in os.environ.items() if k not in _OUTSIDE_SESSION_VARS}
        env.update({
            "XDG_RUNTIME_DIR": str(self.dir),
            "HOME": str(self.dir / "home"),
            "XDG_CONFIG_HOME": str(self.dir / "config"),
            "XDG_DATA_HOME": str(self.dir / "data"),
            "XDG_CACHE_HOME": str(self.dir / "cache"),
            "XDG_STATE_HOME": str(self.dir / "state"),
            "NO_AT_BRIDGE": "1",
            "GDK_BACKEND": "x11",
            # Set even without audio, so that no client finds the real user's server.
            "PULSE_SERVER": f"unix:{self.dir / 'pulse' / 'native'}",
            "TEST_DESKTOP_DIR": str(self.dir),
            "TEST_MIC_SINK": MIC_SINK,
            "TEST_SPEAKER": SPEAKER,
        })
        if self.display:
            env["DISPLAY"] = self.display
        if self.bus_address:
            env["DBUS_SESSION_BUS_ADDRESS"] = self.bus_address
        return env

    # -- services --------------------------------------------------------------------

    def _start_service(self, name, argv, **kwargs):
        process = ManagedProcess(name, argv, self.env(),
                                 log_path=self.dir / "logs" / f"{name}.log", **kwargs)
        self._processes.append(process)
        return process

    def _read_ready_line(self, process, fd, what):
        """Read the line a service writes to fd once it is ready (Xvfb, dbus-daemon)."""
        data = b""
        deadline = time.monotonic() + self.ready_timeout
        try:
            while not data.endswith(b"\n"):
                left = deadline - time.monotonic()
                if left <= 0 or not select.select([fd], [], [], left)[0]:
                    raise DesktopError(f"timed out after {self.ready_timeout:g} s waiting "
                                       f"for {what}; log:\n{process.log_tail()}")
                chunk = os.read(fd, 256)
                if not chunk:
                    process.wait_exit(1.0)
                    raise DesktopError(f"{process.name} exited (status {process.returncode}) "
                                       f"before {what}; log:\n{process.log_tail()}")
                data += chunk
        finally:
            os.close(fd)
        return data.decode().strip()

    def _start_xvfb(self):
        read_fd, write_fd = os.pipe()
        try:
            # -noreset: the server keeps its state even if every client disconnects.
            xvfb = self._start_service("xvfb", [
                "Xvfb", "-displayfd", str(write_fd), "-screen", "0", self.screen,
                "-nolisten", "tcp", "-noreset"], pass_fds=(write_fd,))
        finally:
            os.close(write_fd)
        self.display = ":" + self._read_ready_line(xvfb, read_fd, "the display number")

    def _start_bus(self):
        config = Path("/usr/share/dbus-1/session.conf").read_text()
        # No activatable services: nothing but what the test starts may own a name.
        config = config.replace("<standard_session_servicedirs />",
                                f"<servicedir>{self.dir / 'dbus-services'}</servicedir>")
        config_path = self.dir / "session.conf"
        config_path.write_text(config)
        read_fd, write_fd = os.pipe()
        try:
            bus = self._start_service("dbus-daemon", [
                "dbus-daemon", f"--config-file={config_path}", "--nofork",
                f"--address=unix:path={self.dir / 'bus'}", f"--print-address={write_fd}"],
                pass_fds=(write_fd,))
        finally:
            os.close(write_fd)
        self.bus_address = self._read_ready_line(bus, read_fd, "the bus address")

    def _start_window_manager(self):
        wm = self._start_service("xfwm4", ["xfwm4", "--compositor=off", "--sm-client-disable"])
        return lambda: self._await(
            wm, lambda: "window id #" in (self.xprop(None, "_NET_SUPPORTING_WM_CHECK") or ""),
            "xfwm4 to set _NET_SUPPORTING_WM_CHECK")

    def _start_notification_monitor(self):
        self._monitor_path = self.dir / "notify-calls.bin"
        monitor = self._start_service(
            "dbus-monitor", ["dbus-monitor", "--address", self.bus_address, "--binary",
                             _NOTIFY_RULE, _PROBE_RULE], stdout_path=self._monitor_path)

        # The monitor is ready once it sees a probe signal sent after it started.
        def probe_seen():
            self.run(["dbus-send", "--session", "--type=signal", "/io/quendrava/harness",
                      f"{_PROBE_INTERFACE}.Probe"], check=True)
            return any(m.interface == _PROBE_INTERFACE for m in self._monitored_messages())
        self._await(monitor, probe_seen, "dbus-monitor to see the bus", interval=0.01)

    def _start_notification_daemon(self):
        dunst = self._start_service("dunst", ["dunst"])
        return lambda: self._await(dunst, lambda: "boolean true" in self.run([
            "dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
            "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
            "string:org.freedesktop.Notifications"]).stdout,
            "dunst to own org.freedesktop.Notifications")

    def _start_pulseaudio(self):
        (self.dir / "config" / "pulse" / "client.conf").write_text("autospawn = no\n")
        socket = self.dir / "pulse" / "native"
        pulse = self._start_service("pulseaudio", [
            "pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "-n", "--use-pid-file=no",
            "--log-target=stderr",
            f"--load=module-native-protocol-unix auth-anonymous=1 socket={socket}",
            f"--load=module-null-sink sink_name={SPEAKER} rate={SPEAKER_RATE} "
            f"channels={SPEAKER_CHANNELS}",
            f"--load=module-null-sink sink_name={MIC_SINK} rate={self.mic_rate} "
            f"channels={self.mic_channels}",
            f"--load=module-remap-source source_name={MIC_SOURCE} master={MIC_SINK}.monitor"])

        def configure_when_ready():
            self._await(pulse, lambda: self.run(["pactl", "info"]).returncode == 0,
                        "pulseaudio to answer pactl info")
            self.run(["pactl", "set-default-sink", SPEAKER], check=True)
            self.run(["pactl", "set-default-source", MIC_SOURCE], check=True)
            self._feed_silence(MIC_SINK, self.mic_rate, self.mic_channels)
            self._feed_silence(SPEAKER, SPEAKER_RATE, SPEAKER_CHANNELS)
        return configure_when_ready

    def _feed_silence(self, sink, rate, channels):
        """Keep a null sink rendering in small steps, so that its monitor streams steadily."""
        with open("/dev/zero", "rb") as silence:
            feed = self._start_service(f"{sink}-feed", [
                "pacat", "--playback", "--latency-msec=20", "-d", sink, "--raw",
                "--format=s16le", f"--rate={rate}", f"--channels={channels}"], stdin=silence)
        self._await(feed, lambda: f'application.process.id = "{feed.pid}"' in self.run(
            ["pactl", "list", "sink-inputs"]).stdout, f"the feed of {sink} to connect")
        # A new null sink renders 2 s ahead before any stream asks for less; its monitor
        # would then deliver nothing for those 2 s. A suspend and resume restarts its clock.
        self.run(["pactl", "suspend-sink", sink, "1"], check=True)
        self.run(["pactl", "suspend-sink", sink, "0"], check=True)

    def _await(self, process, condition, what, interval=0.02):
        def alive_and(condition_met):
            if not process.running():
                raise DesktopError(f"{process.name} exited (status {process.returncode}) "
                                   f"while waiting for {what}; log:\n{process.log_tail()}")
            return condition_met()
        try:
            return wait_until(lambda: alive_and(condition), self.ready_timeout, what, interval)
        except DesktopTimeout as error:
            raise DesktopTimeout(f"{error}; log of {process.name}:\n{process.log_tail()}")

    # -- commands --------------------------------------------------------------------

    def run(self, cmd, *, check=False, timeout=60, input=None, extra_env=None, cwd=None):
        """subprocess.run of cmd in this desktop; output captured as text."""
        env = self.env()
        env.update(extra_env or {})
        return subprocess.run(cmd, env=env, cwd=cwd, input=input, capture_output=True,
                              text=True, timeout=timeout, check=check)

    def spawn(self, cmd, *, name=None, extra_env=None, cwd=None, log=True):
        """Start cmd in the background; it is stopped (by pid, whole group) with the desktop.

        Output goes to <dir>/logs/<name>.log (log=False: inherited). Returns a
        ManagedProcess (pid, running(), wait_exit(t), returncode, log_text(), stop())."""
        self._spawn_count += 1
        name = name or f"{Path(cmd[0]).name}-{self._spawn_count}"
        env = self.env()
        env.update(extra_env or {})
        log_path = self.dir / "logs" / f"{name}.log" if log else None
        process = ManagedProcess(name, cmd, env, log_path=log_path, cwd=cwd)
        self._processes.append(process)
        return process

    wait_until = staticmethod(wait_until)

    # -- audio -----------------------------------------------------------------------

    speak_to_wav = staticmethod(speak_to_wav)

    def play_into_mic(self, wav, timeout=60):
        """Play a WAV into the microphone; returns once it has been played."""
        self.run(["paplay", "-d", MIC_SINK, os.fspath(wav)], check=True, timeout=timeout)

    def play_on_speaker(self, wav, timeout=60):
        """Play a WAV on the speaker, as a program's sound would be; returns when played."""
        self.run(["paplay", "-d", SPEAKER, os.fspath(wav)], check=True, timeout=timeout)

    def listen_to_mic(self, path=None):
        """Record the microphone (what a program hears) until the capture's stop()."""
        return SoundCapture(self, MIC_SOURCE, path or self._new_wav_path("mic"),
                            self.mic_rate, self.mic_channels)

    def listen_to_speaker(self, path=None):
        """Record what is played on the speaker until the capture's stop()."""
        return SoundCapture(self, SPEAKER_MONITOR, path or self._new_wav_path("speaker"),
                            SPEAKER_RATE, SPEAKER_CHANNELS)

    def record_mic(self, seconds):
        """SoundStats of what the microphone heard during the next `seconds`."""
        with self.listen_to_mic() as capture:
            time.sleep(seconds)
        return capture.stats

    def record_speaker(self, seconds):
        """SoundStats of what the speaker played during the next `seconds`."""
        with self.listen_to_speaker() as capture:
            time.sleep(seconds)
        return capture.stats

    def _new_wav_path(self, what):
        self._spawn_count += 1
        return self.dir / f"{what}-{self._spawn_count}.wav"

    # -- X11 -------------------------------------------------------------------------

    def user_keys(self, action, *chords):
        """Keys of the user's own keyboard, not XTest's (harness/user_keyboard.py):
        action "keydown", "keyup" or "key", chords as xdotool takes them."""
        self.run([sys.executable, os.fspath(_USER_KEYBOARD), action, *chords], check=True)

    def screenshot(self, path):
        self.run(["import", "-window", "root", os.fspath(path)], check=True)
        return path

    def find_windows(self, name_or_class):
        """Ids of mapped windows whose name, class or instance matches (a regex)."""
        out = self.run(["xdotool", "search", "--onlyvisible", "--name", "--class",
                        "--classname", name_or_class]).stdout
        return [int(line) for line in out.split()]

    def wait_for_window(self, name_or_class, timeout=10.0):
        """Id of the first mapped window whose name, class or instance matches."""
        found = wait_until(lambda: self.find_windows(name_or_class), timeout,
                           f"a window matching {name_or_class!r}")
        return found[0]

    def focus_window(self, window_id, timeout=5.0):
        """Activate a window through the window manager and wait until it is active."""
        self.run(["xdotool", "windowactivate", str(window_id)], check=True)
        wait_until(lambda: self.active_window() == window_id, timeout,
                   f"window {window_id:#x} to become active")

    def active_window(self):
        """The window id in _NET_ACTIVE_WINDOW, or None when no window is active."""
        value = self.xprop(None, "_NET_ACTIVE_WINDOW") or ""
        match = re.search(r"window id # (0x[0-9a-f]+)", value)
        window = int(match.group(1), 16) if match else 0
        return window or None

    def window_geometry(self, window_id):
        """(x, y, width, height) of a window, x and y relative to the root."""
        out = self.run(["xdotool", "getwindowgeometry", "--shell", str(window_id)],
                       check=True).stdout
        values = dict(line.split("=", 1) for line in out.split())
        return tuple(int(values[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))

    def xprop(self, window_id, prop):
        """The value of a window property as xprop prints it, None if not set.

        window_id None means the root window."""
        target = ["-root"] if window_id is None else ["-id", str(window_id)]
        result = self.run(["xprop", *target, prop])
        line = result.stdout.strip()
        if "=" in line:
            return line.split("=", 1)[1].strip()
        if result.returncode != 0 or line.endswith(("not found.", "no such atom on any window.")):
            return None
        return line.split(":", 1)[-1].strip()  # e.g. "PROP(WINDOW): window id # 0x..."

    # -- notifications ---------------------------------------------------------------

    def _monitored_messages(self):
        return parse_stream(self._monitor_path.read_bytes())

    def notifications(self):
        """Every Notify call made on this desktop's bus so far, oldest first."""
        if self._monitor_path is None:
            raise DesktopError("notifications are off for this desktop")
        return [_notification(m.body) for m in self._monitored_messages()
                if m.member == "Notify" and len(m.body) == 8]

    def wait_for_notification(self, summary=None, timeout=5.0):
        """The first notification since the start (with that summary, if given), waiting
        up to timeout for it."""
        def matching():
            return [n for n in self.notifications() if summary is None or n.summary == summary]
        return wait_until(matching, timeout, f"a notification {summary or ''!r}")[0]
