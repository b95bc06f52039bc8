"""Key presses through the XTest extension, on one connection to the
display kept open, so that a key leaves at the moment it is sent (an
xdotool started for each key would first take a process's start)."""

import ctypes
import time


class XTestKeys:
    def __init__(self, display_name):
        self._x11 = ctypes.CDLL("libX11.so.6")
        self._xtst = ctypes.CDLL("libXtst.so.6")
        self._x11.XOpenDisplay.restype = ctypes.c_void_p
        self._x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self._x11.XStringToKeysym.restype = ctypes.c_ulong
        self._x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
        self._x11.XKeysymToKeycode.restype = ctypes.c_ubyte
        self._x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self._x11.XFlush.argtypes = [ctypes.c_void_p]
        self._x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self._xtst.XTestFakeKeyEvent.argtypes = [
            ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self._xtst.XTestQueryExtension.argtypes = [
            ctypes.c_void_p, *[ctypes.POINTER(ctypes.c_int)] * 4]
        self._display = self._x11.XOpenDisplay(display_name.encode())
        if not self._display:
            raise OSError(f"cannot open the display {display_name}")
        # Xlib asks the server for the extension's number at its first
        # request, and for the whole keyboard map at the first key code
        # looked up: both asked here, so that no press waits on a round trip
        # to a server that a busy machine may hold up for milliseconds.
        numbers = [ctypes.c_int() for _ in range(4)]
        if not self._xtst.XTestQueryExtension(
                self._display, *[ctypes.byref(n) for n in numbers]):
            self.close()
            raise OSError(f"no XTest extension on the display {display_name}")
        self.code("space")

    def code(self, name):
        """The key code of the key named `name` (an X keysym name)."""
        return self._x11.XKeysymToKeycode(
            self._display, self._x11.XStringToKeysym(name.encode()))

    def press_code(self, code):
        """Presses and releases the key `code`; returns when it has left,
        on time.monotonic()."""
        self._xtst.XTestFakeKeyEvent(self._display, code, 1, 0)
        self._xtst.XTestFakeKeyEvent(self._display, code, 0, 0)
        self._x11.XFlush(self._display)
        return time.monotonic()

    def press(self, name):
        """Presses and releases the key named `name`; returns when it has
        left, on time.monotonic()."""
        return self.press_code(self.code(name))

    def close(self):
        self._x11.XCloseDisplay(self._display)
