"""Watching the X server for top-level windows as they are mapped and unmapped.

A client that selects SubstructureNotify on the root window is told of every MapNotify of a
top-level window the moment the server performs it, so the launch-to-mapped time needs no polling
and costs the measured program nothing. Talks to libX11 through ctypes: the script needs no
compiled helper and no Python X library.
"""

import ctypes
import ctypes.util
import os
import select
import time

_SUBSTRUCTURE_NOTIFY_MASK = 1 << 19
_DESTROY_NOTIFY = 17
_UNMAP_NOTIFY = 18
_MAP_NOTIFY = 19
_XA_CARDINAL = 6


class _MapLikeEvent(ctypes.Structure):
    # The common head of XMapEvent, XUnmapEvent and XDestroyWindowEvent.
    _fields_ = [
        ("type", ctypes.c_int),
        ("serial", ctypes.c_ulong),
        ("send_event", ctypes.c_int),
        ("display", ctypes.c_void_p),
        ("event", ctypes.c_ulong),
        ("window", ctypes.c_ulong),
        ("flag", ctypes.c_int),  # override_redirect for MapNotify
    ]


class _XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("map", _MapLikeEvent), ("pad", ctypes.c_long * 24)]


_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)


@_ERROR_HANDLER
def _ignore_x_error(display, event):
    # A window can be gone by the time its properties are read; that is no reason to exit.
    return 0


class XWatch:
    def __init__(self, display_name):
        path = ctypes.util.find_library("X11") or "libX11.so.6"
        self._x = x = ctypes.CDLL(path)
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        x.XConnectionNumber.argtypes = [ctypes.c_void_p]
        x.XPending.argtypes = [ctypes.c_void_p]
        x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(_XEvent)]
        x.XFlush.argtypes = [ctypes.c_void_p]
        x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x.XInternAtom.restype = ctypes.c_ulong
        x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x.XGetWindowProperty.argtypes = [
            ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long, ctypes.c_long,
            ctypes.c_int, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
            ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong),
            ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p)]
        x.XFree.argtypes = [ctypes.c_void_p]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        uint = ctypes.POINTER(ctypes.c_uint)
        sint = ctypes.POINTER(ctypes.c_int)
        x.XGetGeometry.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                   ctypes.POINTER(ctypes.c_ulong), sint, sint, uint, uint, uint,
                                   uint]
        x.XSetErrorHandler(_ignore_x_error)
        self._display = x.XOpenDisplay(display_name.encode())
        if not self._display:
            raise OSError(f"cannot open X display {display_name}")
        self._root = x.XDefaultRootWindow(self._display)
        x.XSelectInput(self._display, self._root, _SUBSTRUCTURE_NOTIFY_MASK)
        x.XSync(self._display, 0)
        self._fd = x.XConnectionNumber(self._display)
        self._pid_atom = x.XInternAtom(self._display, b"_NET_WM_PID", 0)

    def close(self):
        if self._display:
            self._x.XCloseDisplay(self._display)
            self._display = None

    def drain(self):
        """Forgets every event received so far."""
        event = _XEvent()
        self._x.XSync(self._display, 0)
        while self._x.XPending(self._display):
            self._x.XNextEvent(self._display, ctypes.byref(event))

    def _events(self, timeout):
        """Yields (event type, window, flag, monotonic time of receipt) until the timeout."""
        deadline = time.monotonic() + timeout
        event = _XEvent()
        while True:
            while self._x.XPending(self._display):
                self._x.XNextEvent(self._display, ctypes.byref(event))
                now = time.monotonic()
                yield event.type, event.map.window, event.map.flag, now
            left = deadline - time.monotonic()
            if left <= 0:
                return
            select.select([self._fd], [], [], min(left, 0.05))

    def pid_of(self, window):
        kind = ctypes.c_ulong()
        fmt = ctypes.c_int()
        count = ctypes.c_ulong()
        after = ctypes.c_ulong()
        data = ctypes.c_void_p()
        status = self._x.XGetWindowProperty(
            self._display, window, self._pid_atom, 0, 1, 0, _XA_CARDINAL, ctypes.byref(kind),
            ctypes.byref(fmt), ctypes.byref(count), ctypes.byref(after), ctypes.byref(data))
        try:
            if status != 0 or count.value < 1 or fmt.value != 32 or not data.value:
                return None
            return ctypes.cast(data, ctypes.POINTER(ctypes.c_ulong))[0]
        finally:
            if data.value:
                self._x.XFree(data)

    def size_of(self, window):
        """(width, height) of the window, or None when it is gone."""
        root = ctypes.c_ulong()
        x, y = ctypes.c_int(), ctypes.c_int()
        width, height, border, depth = (ctypes.c_uint() for _ in range(4))
        if not self._x.XGetGeometry(self._display, window, ctypes.byref(root), ctypes.byref(x),
                                    ctypes.byref(y), ctypes.byref(width), ctypes.byref(height),
                                    ctypes.byref(border), ctypes.byref(depth)):
            return None
        return width.value, height.value

    def wait_mapped(self, pid, timeout, exclude=()):
        """The first top-level window of `pid` mapped from now on, as (window, time of the
        MapNotify), or (None, None). Override-redirect windows (menus, tooltips) do not count."""
        for kind, window, override_redirect, when in self._events(timeout):
            if kind != _MAP_NOTIFY or override_redirect or window in exclude:
                continue
            if self.pid_of(window) == pid:
                return window, when
            if not os.path.exists(f"/proc/{pid}"):
                break
        return None, None

    def wait_gone(self, window, timeout):
        """Whether `window` is unmapped or destroyed within the timeout."""
        for kind, got, _, _ in self._events(timeout):
            if got == window and kind in (_UNMAP_NOTIFY, _DESTROY_NOTIFY):
                return True
        return False
