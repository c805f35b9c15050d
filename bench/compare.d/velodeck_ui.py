"""Driving velodeck as a user does, with real input through xdotool (XTEST): it takes no command
line, so files come in through Add and the open-file dialog."""

import subprocess
import time

# Where a click lands, in the window's own pixels.
ADD = (34, 227)
CLEAR = (138, 227)
STOP = (243, 227)
PLAY = (281, 227)  # left of the columns that Play shares with Next
SPEED = (304, 57)


class UiError(Exception):
    pass


class VelodeckUi:
    def __init__(self, env, watch, pid, window):
        self._env = env
        self._watch = watch
        self._pid = pid
        self.window = window

    def _xdotool(self, *args):
        result = subprocess.run(["xdotool", *args], env=self._env, capture_output=True,
                                text=True, timeout=20)
        if result.returncode != 0:
            raise UiError(f"xdotool {' '.join(args)}: {result.stderr.strip()}")

    def click(self, point, window=None):
        x, y = point
        self._xdotool("mousemove", "--window", str(window or self.window), "--sync", str(x),
                      str(y), "click", "--delay", "60", "1")

    def focus(self, window=None):
        # Without a window manager nobody hands out the keyboard focus but the client itself.
        self._xdotool("windowfocus", "--sync", str(window or self.window))

    def type_text(self, text):
        self._xdotool("type", "--delay", "8", text)

    def key(self, *keys):
        self._xdotool("key", "--delay", "40", *keys)

    def add_file(self, path):
        self._watch.drain()
        self.click(ADD)
        dialog, _ = self._watch.wait_mapped(self._pid, 10, exclude={self.window})
        if dialog is None:
            raise UiError("Add opened no dialog")
        time.sleep(0.3)  # until the dialog has laid itself out and taken the focus
        self.focus(dialog)
        self.type_text(path)
        time.sleep(0.2)
        self.key("Return")
        if self._watch.wait_gone(dialog, 3):
            return
        # A completion list may have taken the first Return; the second accepts the path.
        self.key("Return")
        if not self._watch.wait_gone(dialog, 3):
            raise UiError("the open-file dialog did not close after the path and Return")

    def set_speed(self, text):
        self.focus()
        self.click(SPEED)
        self.key("ctrl+a")
        self.type_text(text)

    def play(self):
        self.click(PLAY)

    def stop(self):
        self.click(STOP)

    def clear(self):
        self.click(CLEAR)
