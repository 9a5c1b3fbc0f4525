"""The shell services for real on a private desktop: conflicting applications
(stand-ins named exactly like them), notifications seen on the bus, the URL
opener with a recording default handler, the quit request, the activity and
the restart.

usage: test_services_desktop.py <services_driver> <standin_app> <standin_logind> [unittest args]"""

import fcntl
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest
from pathlib import Path

from harness.desktop import TestDesktop

DRIVER = STANDIN = STANDIN_LOGIND = None

# Where a Linux installation puts them: no bundle folders in their paths.
WISPR = ("Wispr Flow", "opt/wispr-flow/Wispr Flow", "com.electron.wispr-flow")
SUPERWHISPER = ("Superwhisper", "usr/bin/superwhisper", "com.superwhisper.superwhisper")
NOBODY = 65534


class StandIn:
    """A stand-in application started by pid and collected the moment it ends,
    so that an application which quit is not left as a zombie that pgrep
    would still count."""

    def __init__(self, desktop, folder, app, ignore_close, user=None, program=None):
        _, relative_path, bundle_id = app
        link = Path(folder) / relative_path
        link.parent.mkdir(parents=True, exist_ok=True)
        link.symlink_to(program or STANDIN)
        self.output = Path(folder) / (link.name + ".out")
        argv = [str(link), "--class", bundle_id] + (["--ignore-close"] if ignore_close else [])
        with open(self.output, "wb") as out:
            self.process = subprocess.Popen(argv, env=desktop.env(), stdout=out, stderr=subprocess.STDOUT,
                                            user=user, group=user, extra_groups=[] if user else None)
        self._waiter = threading.Thread(target=self.process.wait, daemon=True)
        self._waiter.start()
        desktop.wait_until(lambda: "ready" in self.text(), 10, f"{relative_path} to map its window")

    def text(self):
        return self.output.read_text()

    def ended(self, timeout=5):
        self._waiter.join(timeout)
        return self.process.returncode

    def stop(self):
        if self.process.returncode is None:
            self.process.kill()
        self._waiter.join(5)


class DesktopServicesTest(unittest.TestCase):
    notifications = True

    def setUp(self):
        self.desktop = TestDesktop(audio=False, notifications=self.notifications)
        self.desktop.start()
        self.addCleanup(self.desktop.stop)
        self.folder = tempfile.mkdtemp(prefix="standins-", dir=self.desktop.dir)
        self.stand_ins = []

    def tearDown(self):
        for stand_in in self.stand_ins:
            stand_in.stop()

    def start(self, app, ignore_close=False, user=None, folder=None, program=None):
        stand_in = StandIn(self.desktop, folder or self.folder, app, ignore_close, user, program)
        self.stand_ins.append(stand_in)
        return stand_in

    def driver(self, *args, user=None, program=None, **kwargs):
        wrapper = ["setpriv", f"--reuid={user}", f"--regid={user}", "--clear-groups"] if user else []
        return self.desktop.run([*wrapper, program or DRIVER, *args], **kwargs)

    def folder_for_another_user(self):
        """A private temporary folder that every user may enter, holding copies
        of the stand-in and the driver: the build folder need not be open to
        other users (a clone in a private folder is not)."""
        shared = Path(tempfile.mkdtemp(prefix="standins-shared-"))
        self.addCleanup(shutil.rmtree, shared, ignore_errors=True)
        shared.chmod(0o755)
        copies = []
        for program in (STANDIN, DRIVER):
            copy = shared / "bin" / Path(program).name
            copy.parent.mkdir(mode=0o755, exist_ok=True)
            shutil.copy(program, copy)
            copy.chmod(0o755)
            copies.append(copy)
        return shared, *copies


class ConflictsTest(DesktopServicesTest):
    # pgrep and pkill see the whole machine: a concurrent run of these
    # tests in another build must not count or kill our stand-ins.
    LOCK = "/tmp/quendrava-conflict-standins.lock"

    def setUp(self):
        lock = open(self.LOCK, "a")
        fcntl.flock(lock, fcntl.LOCK_EX)
        self.addCleanup(lock.close)
        super().setUp()
    def test_startup_warning_posts_a_line_an_event_and_a_notification_per_app(self):
        self.start(SUPERWHISPER)
        self.start(WISPR)
        result = self.driver("warn")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr.splitlines(), [
            "[Warning] Wispr Flow is running — may intercept keyboard shortcuts",
            "[Warning] Superwhisper is running — may intercept keyboard shortcuts",
        ])
        self.assertEqual(result.stdout.splitlines(),
                         ['app-conflict "Wispr Flow"', 'app-conflict "Superwhisper"'])
        self.desktop.wait_until(lambda: len(self.desktop.notifications()) >= 2, 5, "two notifications")
        posted = [(n.app_name, n.summary, n.body) for n in self.desktop.notifications()]
        self.assertEqual(posted, [
            ("Quendrava", "Quendrava", f"{name} is running and may intercept Quendrava's shortcuts. "
                                       f"Consider quitting {name} for the best experience.")
            for name in ("Wispr Flow", "Superwhisper")])

    def test_startup_warning_with_nothing_running_is_silent(self):
        result = self.driver("warn")
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, "", ""))
        self.assertEqual(self.desktop.notifications(), [])

    def test_kill_closes_the_polite_app_and_forces_the_one_that_ignores(self):
        wispr = self.start(WISPR, ignore_close=True)
        superwhisper = self.start(SUPERWHISPER)
        self.assertEqual(self.driver("detect").stdout.strip(), '["Wispr Flow","Superwhisper"]')

        started = time.monotonic()
        result = self.driver("kill")
        took = time.monotonic() - started

        self.assertEqual(result.stdout.strip(), '["Wispr Flow","Superwhisper"]')
        self.assertEqual(result.stderr.splitlines(), [
            "[Conflict] Found Wispr Flow — killing...",
            "[Conflict] Wispr Flow ignored quit — force killing",
            "[Conflict] Wispr Flow killed",
            "[Conflict] Found Superwhisper — killing...",
            "[Conflict] Superwhisper killed",
        ])
        # The ignoring one got the close request and was then killed outright;
        # the polite one closed its window and ended by itself.
        self.assertIn("ignored close", wispr.text())
        self.assertEqual(wispr.ended(), -9)
        self.assertIn("closing", superwhisper.text())
        self.assertEqual(superwhisper.ended(), 0)
        self.assertGreaterEqual(took, 1.5 + 0.5 + 1.5)
        self.assertEqual(self.driver("detect").stdout.strip(), "[]")

    @unittest.skipUnless(os.geteuid() == 0, "needs a second user whose process the kill may not signal")
    def test_an_app_that_outlives_the_force_is_not_reported(self):
        # The kill runs as an ordinary user: the application of that user is
        # killed, the one another user runs cannot be.
        shared, standin, driver = self.folder_for_another_user()
        wispr = self.start(WISPR, ignore_close=True, user=NOBODY, folder=shared, program=standin)
        superwhisper = self.start(SUPERWHISPER, ignore_close=True)

        result = self.driver("kill", user=NOBODY, program=driver)

        self.assertEqual(result.stdout.strip(), '["Wispr Flow"]')
        self.assertEqual(result.stderr.splitlines(), [
            "[Conflict] Found Wispr Flow — killing...",
            "[Conflict] Wispr Flow ignored quit — force killing",
            "[Conflict] Wispr Flow killed",
            "[Conflict] Found Superwhisper — killing...",
            "[Conflict] Superwhisper ignored quit — force killing",
            "[Conflict] Superwhisper still running after force kill",
        ])
        self.assertEqual(wispr.ended(), -9)
        self.assertIsNone(superwhisper.process.poll())
        self.assertEqual(self.driver("detect").stdout.strip(), '["Superwhisper"]')

    def test_quit_request_reaches_only_windows_of_that_class(self):
        wispr = self.start(WISPR)
        superwhisper = self.start(SUPERWHISPER)
        result = self.driver("quit", "com.superwhisper.superwhisper")
        self.assertEqual(result.returncode, 0, result.stdout)
        self.assertEqual(superwhisper.ended(), 0)
        self.assertIsNone(wispr.process.poll())
        self.assertNotIn("closing", wispr.text())
        # No window of that class any more: nothing to ask, not an error.
        self.assertEqual(self.driver("quit", "com.superwhisper.superwhisper").returncode, 0)


class NotificationTest(DesktopServicesTest):
    def test_notification_is_posted_as_quendrava(self):
        result = self.driver("notify", "Paste failed — text is on the clipboard")
        self.assertEqual((result.returncode, result.stdout.strip()), (0, "shown"))
        note = self.desktop.wait_for_notification(summary="Quendrava")
        self.assertEqual((note.app_name, note.body), ("Quendrava", "Paste failed — text is on the clipboard"))


class NoNotificationDaemonTest(DesktopServicesTest):
    notifications = False

    def test_without_a_daemon_the_notification_fails_at_once(self):
        started = time.monotonic()
        result = self.driver("notify", "body")
        self.assertEqual(result.returncode, 1)
        self.assertTrue(result.stdout.startswith("cannot show the notification: "), result.stdout)
        self.assertLess(time.monotonic() - started, 5)


class UrlOpenerTest(DesktopServicesTest):
    def test_opens_web_and_mail_addresses_with_the_default_handler_only(self):
        env = self.desktop.env()
        record = Path(self.desktop.dir) / "opened.txt"
        handler = Path(self.desktop.dir) / "record_url.py"
        handler.write_text("import sys\nwith open(sys.argv[1], 'a') as f:\n    f.write(sys.argv[2] + '\\n')\n")
        applications = Path(env["XDG_DATA_HOME"]) / "applications"
        applications.mkdir(parents=True, exist_ok=True)
        schemes = ("http", "https", "mailto")
        (applications / "test-browser.desktop").write_text(
            "[Desktop Entry]\nType=Application\nName=Test Browser\n"
            f"Exec={sys.executable} {handler} {record} %u\n"
            "MimeType=" + "".join(f"x-scheme-handler/{s};" for s in schemes) + "\n")
        config = Path(env["XDG_CONFIG_HOME"])
        config.mkdir(parents=True, exist_ok=True)
        (config / "mimeapps.list").write_text(
            "[Default Applications]\n" + "".join(f"x-scheme-handler/{s}=test-browser.desktop\n" for s in schemes))

        allowed = ["https://quendrava.io/help", "http://127.0.0.1:9/x?a=1&b=2", "mailto:team@quendrava.io"]
        refused = ["file:///etc/passwd", "javascript:alert(1)", "/usr/bin/xterm", "ftp://example.test/"]
        driver = subprocess.Popen([DRIVER, "open", *refused, *allowed], env=env, stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, text=True)
        try:
            self.desktop.wait_until(lambda: record.exists() and len(record.read_text().splitlines()) == 3,
                                    10, "the handler to record three addresses")
            out, _ = driver.communicate("\n", timeout=10)
        finally:
            if driver.poll() is None:
                driver.kill()
                driver.wait()
        self.assertEqual(sorted(record.read_text().splitlines()), sorted(allowed))
        lines = out.splitlines()
        for url in refused:
            self.assertIn(f"{url} only http, https and mailto addresses can be opened: {url}", lines)
        for url in allowed:
            self.assertIn(f"{url} opened", lines)
        self.assertEqual(lines[-1], "zombies 0")
        self.assertEqual(driver.returncode, len(refused))


class ActivityTest(DesktopServicesTest):
    notifications = False
    REASON = "Global shortcut listening and voice recording"

    def run_activity(self, system_bus):
        """The driver's activity and what it reports; it holds the activity
        until release() is called."""
        driver = subprocess.Popen([DRIVER, "activity"], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
                                  env={**self.desktop.env(), "DBUS_SYSTEM_BUS_ADDRESS": system_bus})
        self.addCleanup(lambda: driver.poll() is None and (driver.kill(), driver.wait()))
        return driver, driver.stdout.readline().strip()

    def test_logind_idle_inhibitor_is_taken_and_held_for_the_life_of_the_process(self):
        socket_path = Path(self.desktop.dir) / "system_bus"
        address = f"unix:path={socket_path}"
        self.desktop.spawn(["dbus-daemon", "--session", "--nofork", f"--address={address}"], name="system-bus")
        self.desktop.wait_until(socket_path.exists, 5, "the system bus socket")
        logind = self.desktop.spawn([STANDIN_LOGIND, address], name="logind")
        self.desktop.wait_until(lambda: "ready" in logind.log_text(), 5, "the stand-in logind")

        driver, held_by = self.run_activity(address)
        self.assertEqual(held_by, "logind")
        self.assertIn(f"inhibit idle|Quendrava|{self.REASON}|block", logind.log_text())
        self.assertNotIn("released", logind.log_text())
        driver.communicate("\n", timeout=10)
        self.desktop.wait_until(lambda: "released" in logind.log_text(), 5, "the inhibitor to be released")

    def test_without_logind_or_a_session_inhibitor_start_up_still_gets_an_activity(self):
        # No system bus at all, and no session manager on the private bus.
        driver, held_by = self.run_activity(f"unix:path={self.desktop.dir}/no-system-bus")
        self.assertEqual(held_by, "none")
        driver.communicate("\n", timeout=10)
        self.assertEqual(driver.returncode, 0)


class AutostartTest(DesktopServicesTest):
    notifications = False

    def test_the_entry_starts_the_program_even_from_an_awkward_path(self):
        # (No "%": GLib checks that the program exists before expanding "%%".)
        folder = Path(self.folder) / "my $HOME's \\ \"apps\""
        folder.mkdir()
        program = folder / "quendrava `x`"
        program.write_bytes(Path(DRIVER).read_bytes())
        program.chmod(0o755)
        result = self.desktop.run([str(program), "autostart"])
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        entry = Path(result.stdout.splitlines()[-1])
        self.assertEqual(entry, Path(self.desktop.env()["XDG_CONFIG_HOME"]) / "autostart" / "io.quendrava.app.desktop")
        # What a session does at login: launch the entry through GLib's parser.
        mark = Path(self.desktop.dir) / "started-by-entry"
        launched = self.desktop.run(["gio", "launch", str(entry)], extra_env={"DRIVER_MARK": str(mark)})
        self.assertEqual(launched.returncode, 0, launched.stderr)
        self.desktop.wait_until(mark.exists, 10, "the program started by the entry")
        self.assertEqual(mark.read_text(), str(program))


class RestartTest(DesktopServicesTest):
    notifications = False

    def test_restart_runs_the_file_at_the_program_path_with_the_same_arguments(self):
        program = Path(self.folder) / "quendrava"
        program.write_bytes(Path(DRIVER).read_bytes())
        program.chmod(0o755)
        result = self.desktop.run([str(program), "restart"])
        runs = result.stdout.splitlines()
        self.assertEqual(len(runs), 2, result.stdout + result.stderr)
        first, second = runs
        self.assertEqual(first, second, "same process, same arguments")
        self.assertEqual(result.returncode, 0)

    def test_restart_after_an_update_runs_the_new_file(self):
        program = Path(self.folder) / "quendrava"
        program.write_bytes(Path(DRIVER).read_bytes())
        program.chmod(0o755)
        update = Path(self.folder) / "update"
        update.write_text('#!/bin/sh\necho "new release $$ $*"\n')
        update.chmod(0o755)
        result = self.desktop.run([str(program), "restart", str(update)])
        lines = result.stdout.splitlines()
        self.assertEqual(len(lines), 2, result.stdout + result.stderr)
        pid = lines[0].split()[1]
        self.assertEqual(lines[1], f"new release {pid} restart {update}")


if __name__ == "__main__":
    DRIVER, STANDIN, STANDIN_LOGIND = sys.argv[1:4]
    unittest.main(argv=[sys.argv[0], *sys.argv[4:]], verbosity=2)
