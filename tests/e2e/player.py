"""The running program as a user sees it: its window, the places of its controls, and what a user
does with them."""

import time

WINDOW_SIZE = (350, 250)
TITLE = "Velodeck lite :: by ZEBULOR"

# Where a click lands on each control, in the window's own pixels. Play and Next share the
# columns 296 to 298, so Play is clicked left of them; "x" is cut off at the window's right edge.
CLICK_AT = {
    "add": (8 + 26, 216 + 11),
    "remove": (60 + 26, 216 + 11),
    "clear": (112 + 26, 216 + 11),
    "previous": (165 + 29, 216 + 11),
    "stop": (224 + 19, 216 + 11),
    "play": (281, 216 + 11),
    "next": (296 + 23, 216 + 11),
    "speed": (288 + 16, 48 + 9),
    # The shown deck's panel (at 8, 16): its play and pause buttons, 24 x 18 from (4, 21).
    "panel-play": (8 + 4 + 12, 16 + 21 + 9),
    "panel-pause": (8 + 28 + 12, 16 + 21 + 9),
    "exit": (342, 8),
}

# The playlist box: its top left corner and the height of one entry.
LIST_AT = (8, 80)
LIST_ROW_HEIGHT = 16

# Control rectangles (x, y, width, height) that the screenshot checks look into.
SPEED_LABEL = (240, 48, 49, 17)
PANEL_BLUE = (0, 51, 153)


class Player:
    def __init__(self, session, desktop, program, arguments=()):
        self._desktop = desktop
        self.process = session.start_program(program, arguments)
        self.window = None
        self.geometry = None

    def wait_for_window(self, timeout=20.0):
        """The program's main window once it is shown, or None."""
        windows = self._desktop.wait_for_windows(
            self.process.pid, lambda shown: len(shown) >= 1 or not self.process.running(),
            timeout)
        if not windows:
            return None
        # Let the first paint and the focus settle before anything looks at the window.
        time.sleep(0.5)
        windows = self._desktop.shown_windows_of(self.process.pid)
        if not windows:
            return None
        # The main window is the one of the layout's size; anything else shown is a fault the
        # window checks report.
        windows.sort(key=lambda item: (item[1]["width"], item[1]["height"]) != WINDOW_SIZE)
        self.window, self.geometry = windows[0]
        return self.window

    def shown_windows(self):
        return self._desktop.shown_windows_of(self.process.pid)

    def screen_point(self, control):
        x, y = CLICK_AT[control]
        return self.geometry["x"] + x, self.geometry["y"] + y

    def click(self, control):
        self._desktop.click(*self.screen_point(control))

    def double_click(self, control):
        self._desktop.double_click(*self.screen_point(control))

    def point_at_entry(self, index):
        """Moves the pointer over a playlist entry, near its left end."""
        self._desktop.move_pointer(self.geometry["x"] + LIST_AT[0] + 40,
                                   self.geometry["y"] + LIST_AT[1] + 2
                                   + LIST_ROW_HEIGHT * index + LIST_ROW_HEIGHT // 2)

    def point_at(self, control):
        """Moves the pointer over a control without clicking, so a click can be timed alone."""
        self._desktop.move_pointer(*self.screen_point(control))

    def click_here(self):
        self._desktop.click_here()

    def ensure_keyboard_focus(self):
        """Makes sure key presses reach the window. Without a window manager nobody else gives
        a window the X input focus; the program asks for it when it shows itself."""
        had_focus = self._desktop.focused_window() == self.window
        if not had_focus:
            self._desktop.focus(self.window)
        return had_focus

    def key(self, *keys):
        self.ensure_keyboard_focus()
        self._desktop.key(*keys)

    def type_speed(self, text):
        self.click("speed")
        self._desktop.key("ctrl+a")
        self._desktop.type_text(text)

    def add_file(self, path, timeout=15.0):
        """Adds a file with the Add button and the open-file dialog: the full path typed into the
        dialog, then Return. Gives None on success, or what went wrong."""
        pid = self.process.pid
        before = {window for window, _ in self.shown_windows()}
        self.click("add")
        shown = self._desktop.wait_for_windows(
            pid, lambda windows: any(w not in before for w, _ in windows), timeout)
        dialogs = [window for window, _ in shown if window not in before]
        if not dialogs:
            return "Add opened no dialog window"
        dialog = dialogs[0]
        time.sleep(0.4)
        if self._desktop.focused_window() != dialog:
            self._desktop.focus(dialog)
        self._desktop.type_text(path)
        time.sleep(0.3)
        self._desktop.key("Return")
        if self._wait_gone(dialog, 3.0):
            return None
        # A completion list may have taken the first Return; a second one accepts the path.
        self._desktop.key("Return")
        if self._wait_gone(dialog, 3.0):
            return None
        return "the dialog did not close after the path and Return were typed"

    def _wait_gone(self, window, timeout):
        shown = self._desktop.wait_for_windows(
            self.process.pid, lambda windows: all(w != window for w, _ in windows), timeout)
        return all(w != window for w, _ in shown)

    def grab(self):
        return self._desktop.grab(self.window)
