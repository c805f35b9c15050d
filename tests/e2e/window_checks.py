"""The window as the X server sees it, and a screenshot of it."""

import os
import subprocess

from desktop import write_png
from harness import SCREEN_SIZE
from player import PANEL_BLUE, SPEED_LABEL, TITLE, WINDOW_SIZE


def check_window(report, desktop, player):
    shown = player.shown_windows()
    report.check("the program shows exactly one top-level window", len(shown) == 1,
                 f"{len(shown)} shown: " + ", ".join(
                     f"{hex(w)} {i['width']}x{i['height']}+{i['x']}+{i['y']}" for w, i in shown))
    window, geometry = player.window, player.geometry
    width, height = WINDOW_SIZE
    report.check("the window is 350 x 250",
                 (geometry["width"], geometry["height"]) == WINDOW_SIZE,
                 f"{geometry['width']} x {geometry['height']}")
    centre = ((SCREEN_SIZE[0] - width) // 2, (SCREEN_SIZE[1] - height) // 2)
    report.check("the window is centred on the screen", (geometry["x"], geometry["y"]) == centre,
                 f"at {geometry['x']},{geometry['y']}; centred is {centre[0]},{centre[1]} on "
                 f"{SCREEN_SIZE[0]} x {SCREEN_SIZE[1]}")
    for name in ("WM_NAME", "_NET_WM_NAME"):
        value = desktop.property(window, name)
        report.check(f"the window's {name} is the title", value == f'"{TITLE}"', f"{value}")

    motif = desktop.property_numbers(window, "_MOTIF_WM_HINTS")
    # Motif hints: flags, functions, decorations, ...; flag 2 says the decorations field counts.
    undecorated = motif is not None and len(motif) >= 3 and motif[0] & 2 and motif[2] == 0
    frameless = undecorated or geometry["override_redirect"]
    report.check("the window asks for no frame", frameless and geometry["border"] == 0,
                 f"_MOTIF_WM_HINTS {motif}, override-redirect {geometry['override_redirect']}, "
                 f"border {geometry['border']}")
    hints = desktop.property(window, "WM_NORMAL_HINTS") or ""
    fixed = (f"minimum size: {width} by {height}" in hints
             and f"maximum size: {width} by {height}" in hints)
    report.check("the window cannot be resized (minimum = maximum = 350 x 250)", fixed,
                 " ".join(hints.split()))
    state = desktop.property(window, "_NET_WM_STATE") or ""
    report.check("the window stays out of the taskbar (_NET_WM_STATE_SKIP_TASKBAR)",
                 "_NET_WM_STATE_SKIP_TASKBAR" in state, f"_NET_WM_STATE = {state or 'unset'}")


def check_screenshot(report, player, path):
    try:
        width, height, pixels = player.grab()
    except (OSError, ValueError, subprocess.SubprocessError) as error:
        report.check("a screenshot of the window can be taken", False, str(error))
        return
    if path:
        os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
        write_png(path, width, height, pixels)
        report.note(f"screenshot saved to {os.path.abspath(path)}")
    report.check("the screenshot is the 350 x 250 window", (width, height) == WINDOW_SIZE,
                 f"{width} x {height}")
    if (width, height) != WINDOW_SIZE:
        return
    colours = {pixels[i:i + 3] for i in range(0, len(pixels), 3 * 7)}
    report.check("the window is drawn (not one flat colour)", len(colours) > 50,
                 f"{len(colours)} colours sampled")
    x0, y0, w, h = SPEED_LABEL
    blue = bytes(PANEL_BLUE)
    label = [pixels[((y0 + y) * width + x0 + x) * 3:((y0 + y) * width + x0 + x) * 3 + 3]
             for y in range(h) for x in range(w)]
    share = sum(1 for pixel in label if pixel == blue) / len(label)
    report.check('the "Speed" label is drawn on #003399', share > 0.4,
                 f"{share:.0%} of its pixels are #003399")
