"""The X side of the run: finding the program's windows, reading their properties, and real
input through the XTEST extension (xdotool), as a user's mouse and keyboard would give it."""

import re
import struct
import subprocess
import time
import zlib


class Desktop:
    def __init__(self, env):
        self._env = env

    def _run(self, argv, check=True):
        result = subprocess.run(argv, env=self._env, capture_output=True, encoding="utf-8",
                                errors="replace", timeout=20)
        if check and result.returncode != 0:
            raise RuntimeError(f"{' '.join(argv)} failed: {result.stderr.strip()}")
        return result.stdout

    # -- windows --

    def top_level_windows(self):
        """Ids of the root window's children, topmost last."""
        out = self._run(["xwininfo", "-root", "-children"])
        return [int(match, 16) for match in re.findall(r"^\s+(0x[0-9a-f]+)\s", out, re.M)]

    def window_info(self, window):
        """Geometry and map state as xwininfo reports them, or None for a window that is gone."""
        out = self._run(["xwininfo", "-id", hex(window)], check=False)
        if "Absolute upper-left X" not in out:
            return None
        fields = dict(
            (key.strip(), value.strip())
            for key, value in re.findall(r"^\s*([A-Za-z -]+):\s*(.*)$", out, re.M)
        )
        return {
            "x": int(fields["Absolute upper-left X"]),
            "y": int(fields["Absolute upper-left Y"]),
            "width": int(fields["Width"]),
            "height": int(fields["Height"]),
            "border": int(fields.get("Border width", "0")),
            "viewable": fields.get("Map State") == "IsViewable",
            "override_redirect": fields.get("Override Redirect State") == "yes",
        }

    def property(self, window, name):
        """The text xprop prints after "NAME(TYPE) = " (or "NAME(TYPE):" for the structured
        ones), or None when the property is not set."""
        out = self._run(["xprop", "-id", hex(window), name], check=False)
        match = re.match(r"^[^\s(:=]+(?:\([^)]*\))?\s*[:=]\s*(.*)$", out.strip(), re.S)
        if match is None or "not found" in out or "no such atom" in out:
            return None
        return match.group(1)

    def property_numbers(self, window, name):
        value = self.property(window, name)
        if value is None:
            return None
        return [int(number, 0) for number in re.findall(r"0x[0-9a-fA-F]+|\d+", value)]

    def pid_of(self, window):
        numbers = self.property_numbers(window, "_NET_WM_PID")
        return numbers[0] if numbers else None

    def shown_windows_of(self, pid):
        """The viewable top-level windows of the process, with their geometry."""
        windows = []
        for window in self.top_level_windows():
            info = self.window_info(window)
            if info is not None and info["viewable"] and self.pid_of(window) == pid:
                windows.append((window, info))
        return windows

    def wait_for_windows(self, pid, predicate, timeout):
        """Waits until the process's shown windows satisfy `predicate`; gives them either way."""
        deadline = time.monotonic() + timeout
        windows = self.shown_windows_of(pid)
        while not predicate(windows) and time.monotonic() < deadline:
            time.sleep(0.1)
            windows = self.shown_windows_of(pid)
        return windows

    def focused_window(self):
        out = self._run(["xdotool", "getwindowfocus"], check=False).strip()
        return int(out) if out.isdigit() else None

    def focus(self, window):
        self._run(["xdotool", "windowfocus", "--sync", str(window)], check=False)

    # -- input --

    def pointer(self):
        out = self._run(["xdotool", "getmouselocation"])
        match = re.search(r"x:(-?\d+) y:(-?\d+)", out)
        return (int(match.group(1)), int(match.group(2))) if match else None

    def move_pointer(self, x, y):
        # xdotool's --sync waits for a motion event, and there is none when the pointer is
        # already there: it would then hang for about 15 s.
        if self.pointer() != (x, y):
            self._run(["xdotool", "mousemove", "--sync", str(x), str(y)])

    def click(self, x, y):
        self.move_pointer(x, y)
        self.click_here()

    def click_here(self):
        self._run(["xdotool", "click", "1"])

    def double_click(self, x, y):
        """Two presses of the left button 80 ms apart: one double click to the window system."""
        self.move_pointer(x, y)
        self._run(["xdotool", "click", "--repeat", "2", "--delay", "80", "1"])

    def key(self, *keys):
        self._run(["xdotool", "key", "--delay", "60", *keys])

    def type_text(self, text):
        self._run(["xdotool", "type", "--delay", "15", text])

    # -- pictures --

    def grab_screen(self):
        """The whole screen, tooltips and all, as (width, height, RGB bytes)."""
        data = subprocess.run(
            ["import", "-window", "root", "-depth", "8", "ppm:-"],
            env=self._env, capture_output=True, timeout=30, check=True,
        ).stdout
        return parse_ppm(data)

    def grab(self, window):
        """The window's pixels as (width, height, RGB bytes), taken with ImageMagick's import."""
        data = subprocess.run(
            ["import", "-window", hex(window), "-depth", "8", "ppm:-"],
            env=self._env, capture_output=True, timeout=30, check=True,
        ).stdout
        return parse_ppm(data)


def parse_ppm(data):
    # A binary PPM: "P6", width, height, maximum value, one whitespace, then the pixels.
    tokens = []
    index = 0
    while len(tokens) < 4:
        while data[index:index + 1].isspace():
            index += 1
        if data[index:index + 1] == b"#":
            index = data.index(b"\n", index) + 1
            continue
        start = index
        while not data[index:index + 1].isspace():
            index += 1
        tokens.append(data[start:index])
    if tokens[0] != b"P6" or int(tokens[3]) != 255:
        raise ValueError("not an 8-bit binary PPM")
    width, height = int(tokens[1]), int(tokens[2])
    pixels = data[index + 1:index + 1 + width * height * 3]
    return width, height, pixels


def write_png(path, width, height, rgb):
    """Writes 8-bit RGB pixels as a PNG file."""
    rows = b"".join(
        b"\x00" + rgb[row * width * 3:(row + 1) * width * 3] for row in range(height)
    )

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body
                + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

    with open(path, "wb") as png:
        png.write(b"\x89PNG\r\n\x1a\n")
        png.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        png.write(chunk(b"IDAT", zlib.compress(rows, 9)))
        png.write(chunk(b"IEND", b""))
