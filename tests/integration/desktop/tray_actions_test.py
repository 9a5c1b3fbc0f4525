"""The program on a desktop without a tray host (no StatusNotifierWatcher on the
bus, no system tray on the screen), as on stock GNOME: it says so at start-up,
and the tray menu's two items are reached as actions of the application over
D-Bus instead.

    python3 tray_actions_test.py <path of quendrava>
"""

import ctypes
import os
import re
import sys
import unittest
from pathlib import Path

from harness.desktop import TestDesktop

PROGRAM = None
APP_ID = "io.quendrava.app"
NO_TRAY_HOST = ("[Tray] No tray host answers — the tray icon is not shown. Show the window with "
                f"\"gapplication action {APP_ID} show\", quit with \"gapplication action {APP_ID} quit\"")


class SystemTrayOwner:
    """Holds the _NET_SYSTEM_TRAY_S0 selection, as an XEmbed system tray does."""

    def __init__(self, display_name):
        x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XDefaultRootWindow.restype = ctypes.c_ulong
        x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x11.XCreateSimpleWindow.restype = ctypes.c_ulong
        x11.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_int] * 4 + \
            [ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
        x11.XInternAtom.restype = ctypes.c_ulong
        x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x11.XSetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong]
        x11.XGetSelectionOwner.restype = ctypes.c_ulong
        x11.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.x11 = x11
        self.display = x11.XOpenDisplay(display_name.encode())
        window = x11.XCreateSimpleWindow(self.display, x11.XDefaultRootWindow(self.display), 0, 0, 1, 1, 0, 0, 0)
        selection = x11.XInternAtom(self.display, b"_NET_SYSTEM_TRAY_S0", 0)
        x11.XSetSelectionOwner(self.display, selection, window, 0)
        if x11.XGetSelectionOwner(self.display, selection) != window:
            raise RuntimeError("could not take the system tray selection")

    def close(self):
        self.x11.XCloseDisplay(self.display)


class TrayActionsTest(unittest.TestCase):
    def setUp(self):
        self.desk = TestDesktop(audio=False)
        self.desk.start()
        self.addCleanup(self.desk.stop)

    def start_program(self):
        program = self.desk.spawn([PROGRAM], name="quendrava")
        window = self.desk.wait_for_window("^Quendrava$", timeout=30)
        self.desk.wait_until(lambda: "[Quendrava] Started!" in program.log_text(), 20, "the start-up to end")
        return program, window

    def call(self, method, *args):
        return self.desk.run(["gdbus", "call", "--session", "--dest", APP_ID, "--object-path", "/io/quendrava/app",
                              "--method", method, *args])

    def call_action(self, name):
        return self.call("org.freedesktop.Application.ActivateAction", name, "[]", "{}")

    def hide(self, window):
        self.desk.run([sys.executable, str(Path(__file__).with_name("close_request.py")), str(window)], check=True)
        self.desk.wait_until(lambda: window not in self.desk.find_windows("^Quendrava$"), 10, "the window to hide")

    def test_without_a_tray_host_it_says_so_and_show_and_quit_are_actions(self):
        program, window = self.start_program()
        self.desk.wait_until(lambda: NO_TRAY_HOST in program.log_text(), 10, "the no-tray-host line")

        # The desktop's own way (gapplication) and a plain D-Bus call both reach the actions.
        listed = self.call("org.gtk.Actions.List")
        self.assertEqual(sorted(re.findall(r"'(\w+)'", listed.stdout)), ["quit", "show"], listed.stderr)
        self.hide(window)
        shown = self.desk.run(["gapplication", "action", APP_ID, "show"])
        self.assertEqual(shown.returncode, 0, shown.stderr)
        self.desk.wait_until(lambda: window in self.desk.find_windows("^Quendrava$"), 10, "the window to return")
        self.desk.wait_until(lambda: self.desk.active_window() == window, 5, "the window to take the focus")
        self.assertIn("[Window] show_main_window called", program.log_text())

        self.hide(window)
        reply = self.call_action("show")
        self.assertEqual((reply.returncode, reply.stdout.strip()), (0, "()"), reply.stderr)
        self.desk.wait_until(lambda: window in self.desk.find_windows("^Quendrava$"), 10, "the window to return")

        reply = self.call_action("quit")
        self.assertEqual(reply.returncode, 0, reply.stderr)
        self.assertTrue(program.wait_exit(10), "the program did not end")
        self.assertEqual(program.returncode, 0)
        self.assertEqual(program.log_text().count(NO_TRAY_HOST), 1)

    def test_with_a_system_tray_nothing_is_said(self):
        tray = SystemTrayOwner(self.desk.display)
        self.addCleanup(tray.close)
        program, _ = self.start_program()
        # The bus answered the start-up's question on this connection before
        # it passed on this later call: once the call is handled, so was that.
        self.assertEqual(self.call_action("show").returncode, 0)
        self.desk.wait_until(lambda: "[Window] show_main_window called" in program.log_text(), 10,
                             "the show action to run")
        self.assertNotIn("[Tray] No tray host", program.log_text())


if __name__ == "__main__":
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    unittest.main()
