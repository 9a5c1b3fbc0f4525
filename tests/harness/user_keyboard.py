"""Keys pressed on the user's own keyboard, not through XTest's device.

xdotool sends its keys through the X server's XTest keyboard, and the program
leaves that device out of its modifier watch: such keys are synthetic, like
its own paste chords. These go through the server's own keyboard device
(Xvfb's "Xvfb keyboard") with XTest's device-event request, so that the server
and every client take them for the keys of that keyboard.

    python3 user_keyboard.py keydown ctrl+alt
    python3 user_keyboard.py keyup ctrl+alt
    python3 user_keyboard.py key ctrl+shift+space [chord ...]
    python3 user_keyboard.py key --hold 0.05 ctrl+alt

A chord is keysym names joined by "+" (the names xdotool takes; ctrl, shift,
alt and super are the left-hand keys), or "keycode:N" for a key by its
position whatever the layout. keydown presses them in order, keyup releases
them in order, key presses them all and releases them in reverse; with
--hold it keeps them down that many seconds first, timed in this process, so
that a tap shorter than a process start can be made.
"""
import ctypes
import sys
import time

_IS_X_EXTENSION_KEYBOARD = 3
_ALIASES = {"ctrl": "Control_L", "control": "Control_L", "shift": "Shift_L", "alt": "Alt_L",
            "super": "Super_L", "meta": "Meta_L"}


class _DeviceInfo(ctypes.Structure):
    _fields_ = [("id", ctypes.c_ulong), ("type", ctypes.c_ulong), ("name", ctypes.c_char_p),
                ("num_classes", ctypes.c_int), ("use", ctypes.c_int), ("inputclassinfo", ctypes.c_void_p)]


_x11 = ctypes.CDLL("libX11.so.6")
_xi = ctypes.CDLL("libXi.so.6")
_xtst = ctypes.CDLL("libXtst.so.6")
_x11.XOpenDisplay.restype = ctypes.c_void_p
_x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
_x11.XStringToKeysym.restype = ctypes.c_ulong
_x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
_x11.XKeysymToKeycode.restype = ctypes.c_ubyte
_x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
_x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
_x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
_xi.XListInputDevices.restype = ctypes.POINTER(_DeviceInfo)
_xi.XListInputDevices.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int)]
_xi.XFreeDeviceList.argtypes = [ctypes.POINTER(_DeviceInfo)]
_xi.XOpenDevice.restype = ctypes.c_void_p
_xi.XOpenDevice.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
_xi.XCloseDevice.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
_xtst.XTestFakeDeviceKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                          ctypes.c_void_p, ctypes.c_int, ctypes.c_ulong]


class UserKeyboard:
    def __init__(self, display=None):
        """On the display named (":5"), else on $DISPLAY's."""
        self.display = _x11.XOpenDisplay(display.encode() if display else None)
        if not self.display:
            raise RuntimeError("cannot open the X display")
        count = ctypes.c_int(0)
        devices = _xi.XListInputDevices(self.display, ctypes.byref(count))
        keyboard_id = None
        for i in range(count.value):
            name = devices[i].name.decode(errors="replace")
            if devices[i].use == _IS_X_EXTENSION_KEYBOARD and "XTEST" not in name:
                keyboard_id = devices[i].id
                break
        if devices:
            _xi.XFreeDeviceList(devices)
        if keyboard_id is None:
            raise RuntimeError("the X server has no keyboard device but XTest's")
        self.device = _xi.XOpenDevice(self.display, keyboard_id)
        if not self.device:
            raise RuntimeError(f"cannot open keyboard device {keyboard_id}")

    def keycode(self, name):
        if name.startswith("keycode:"):
            return int(name[len("keycode:"):])
        keysym = _x11.XStringToKeysym(_ALIASES.get(name.lower(), name).encode())
        code = _x11.XKeysymToKeycode(self.display, keysym) if keysym else 0
        if not code:
            raise ValueError(f"no key of this keyboard makes {name!r}")
        return code

    def send(self, chord, press):
        for name in chord.split("+"):
            _xtst.XTestFakeDeviceKeyEvent(self.display, self.device, self.keycode(name), 1 if press else 0,
                                          None, 0, 0)
        _x11.XSync(self.display, 0)

    def tap(self, chord, hold=0.0):
        names = chord.split("+")
        self.send(chord, True)
        if hold:
            time.sleep(hold)
        self.send("+".join(reversed(names)), False)

    def close(self):
        _xi.XCloseDevice(self.display, self.device)
        _x11.XCloseDisplay(self.display)


def main(argv):
    if len(argv) < 2 or argv[0] not in ("keydown", "keyup", "key"):
        print(__doc__, file=sys.stderr)
        return 2
    action, chords, hold = argv[0], argv[1:], 0.0
    if action == "key" and chords[:1] == ["--hold"]:
        hold, chords = float(chords[1]), chords[2:]
    keyboard = UserKeyboard()
    try:
        for chord in chords:
            if action == "key":
                keyboard.tap(chord, hold)
            else:
                keyboard.send(chord, action == "keydown")
    finally:
        keyboard.close()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
