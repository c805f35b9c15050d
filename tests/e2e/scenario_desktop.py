"""The player among the desktop's programs: files from its command line, a second start that
hands its file to the running player, the desktop's media controls over MPRIS on the session
bus, driven with gdbus as a panel applet or a media key would, and what a screen reader finds
in the window through the AT-SPI tree."""

import json
import os
import re
import subprocess
import time
from urllib.parse import quote

from audio import Recording, master_db
from checks import ScenarioAborted, expect_playing, require_running, start_program
from desktop import Desktop
from harness import SAMPLE_RATE, Session
from media import make_tone
from session_processes import wait_until

SERVICE = "org.mpris.MediaPlayer2.velodeck"
PLAYER = "org.mpris.MediaPlayer2.Player"
# The master slider starts at 2 of 10: the level every track is heard at.
MASTER_DB = master_db(2)


class MediaControls:
    """The desktop's side of MPRIS: gdbus calls into the session bus."""

    def __init__(self, session):
        self._env = session.env

    def _gdbus(self, *arguments):
        result = subprocess.run(
            ["gdbus", "call", "--session", "--dest", SERVICE, "--object-path",
             "/org/mpris/MediaPlayer2", *arguments],
            env=self._env, capture_output=True, text=True, timeout=15)
        return result.returncode, result.stdout + result.stderr

    def call(self, method):
        return self._gdbus("--method", f"{PLAYER}.{method}")

    def quit(self):
        return self._gdbus("--method", "org.mpris.MediaPlayer2.Quit")

    def get(self, name):
        status, text = self._gdbus("--method", "org.freedesktop.DBus.Properties.Get", PLAYER, name)
        return text if status == 0 else None

    def status(self):
        text = self.get("PlaybackStatus") or ""
        found = re.search(r"<'(\w+)'>", text)
        return found.group(1) if found else None

    def url(self):
        found = re.search(r"'xesam:url': <'([^']*)'>", self.get("Metadata") or "")
        return found.group(1) if found else None


def file_url(path):
    return "file://" + quote(path)


ATSPI_TREE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "atspi_tree.py")

# What a screen reader must find: role, name, and whether it can press it.
SPOKEN_CONTROLS = [
    ("push button", "Add", True), ("push button", "Remove", True),
    ("push button", "Clear", True), ("push button", "Previous", True),
    ("push button", "Stop", True), ("push button", "Play", True),
    ("push button", "Next", True), ("push button", "Exit", True),
    ("slider", "Master volume", False), ("text", "Cross-fade length in seconds", False),
    ("table", "Playlist", False),
]


def turn_on_screen_reader(session):
    """What a screen reader does as it starts: it starts the accessibility bus and says it is
    there, and toolkits begin to publish their widgets."""
    result = subprocess.run(
        ["gdbus", "call", "--session", "--dest", "org.a11y.Bus", "--object-path", "/org/a11y/bus",
         "--method", "org.freedesktop.DBus.Properties.Set", "org.a11y.Status", "IsEnabled",
         "<true>"], env=session.env, capture_output=True, text=True, timeout=15)
    return result.returncode == 0, result.stdout + result.stderr


def accessibility_tree(session):
    result = subprocess.run(["/usr/bin/python3", ATSPI_TREE, "velodeck"], env=session.env,
                            capture_output=True, text=True, timeout=30)
    try:
        return json.loads(result.stdout)
    except ValueError:
        return []


def playlist_rows(tree):
    """The cells of the playlist table, top to bottom."""
    rows, inside = [], False
    for item in tree:
        if item["role"] == "table":
            inside = item["name"] == "Playlist"
        elif inside and item["role"] == "table cell":
            rows.append(item["name"])
    return rows


def check_playlist_shown(report, session, name, expected):
    rows = []
    wait_until(lambda: rows.__setitem__(slice(None), playlist_rows(accessibility_tree(session)))
               or rows == expected, 15, 0.3)
    report.check(name, rows == expected, f"the list reads {rows}")


def run_desktop(report, program, keep):
    with Session(keep_dir=keep, session_bus=True) as session:
        if keep:
            report.note(f"the run's folder is kept: {session.dir}")
        media = os.path.join(session.dir, "Music")
        os.makedirs(media)
        a, b, c = (make_tone(media, name, frequency, 40.0, mp3=mp3)
                   for name, frequency, mp3 in (("a", 400, False), ("b", 600, True),
                                                ("c", 900, False)))
        tracks = [a, b, c]
        recorder = session.start_recorder()
        desktop = Desktop(session.env)
        controls = MediaControls(session)
        for arguments, status, answer, name in (
                (["--help"], 0, "Usage: velodeck [OPTION]... [FILE]...", "--help prints the usage"),
                (["--version"], 0, "velodeck ", "--version prints the version"),
                (["--shuffle", a.path], 2, "velodeck: unknown option '--shuffle'",
                 "an unknown option gets one line on standard error and exit status 2")):
            result = session.run_program(program, arguments)
            text = result.stdout if status == 0 else result.stderr
            report.check(name, result.returncode == status and text.startswith(answer)
                         and (status == 0 or len(text.strip().splitlines()) == 1),
                         f"status {result.returncode}; {text[-300:]!r}")
        heard = []
        reader, said = turn_on_screen_reader(session)
        report.check("a screen reader can be started on the session", reader, said)
        player = start_program(report, session, desktop, program, [a.path, b.path])
        try:
            playing = wait_until(lambda: controls.status() == "Playing", 10, 0.1)
            report.check("velodeck a.wav b.mp3 starts playing the first file", playing
                         and controls.url() == file_url(a.path),
                         f"status {controls.status()}, playing {controls.url()}")
            if not playing:
                raise ScenarioAborted()
            heard.append((a, recorder.frames() / SAMPLE_RATE))
            check_playlist_shown(report, session, "velodeck a.wav b.mp3 shows both paths in order",
                                 ["==> " + a.path, b.path])
            tree = accessibility_tree(session)
            for role, name, pressable in SPOKEN_CONTROLS:
                found = [item for item in tree if item["role"] == role and item["name"] == name]
                report.check(f"a screen reader finds the {role} \"{name}\" with a description"
                             + (" and a press action" if pressable else ""),
                             len(found) == 1 and found[0]["description"] != ""
                             and (not pressable or "Press" in found[0]["actions"]),
                             f"found {found}")
            time.sleep(max(0.0, heard[-1][1] + 2.0 - recorder.frames() / SAMPLE_RATE))

            status, text = controls.call("Next")
            report.check("Next over the bus while playing moves to the second file",
                         status == 0 and controls.url() == file_url(b.path),
                         f"{text.strip()}; playing {controls.url()}")
            heard.append((b, recorder.frames() / SAMPLE_RATE))
            time.sleep(2.0)

            started = time.monotonic()
            second = session.run_program(program, [c.path])
            report.check("a second velodeck c.wav hands its file over and ends at once",
                         second.returncode == 0 and time.monotonic() - started < 10,
                         f"status {second.returncode} after {time.monotonic() - started:.1f} s; "
                         f"{second.stderr[-500:]}")
            require_running(report, player, "after the second start")
            report.check("the first player plays on undisturbed",
                         controls.status() == "Playing" and controls.url() == file_url(b.path),
                         f"status {controls.status()}, playing {controls.url()}")
            report.check("the second start shows no window of its own",
                         len(player.shown_windows()) == 1 and len(desktop_windows(desktop)) == 1,
                         f"{len(desktop_windows(desktop))} windows on the screen")
            check_playlist_shown(report, session, "the handed-over file is last in the first "
                                 "player's list", [a.path, "==> " + b.path, c.path])

            for track, name in ((c, "the handed-over file, last in the list"),
                                (a, "the first file again: the list is a, b, c")):
                status, text = controls.call("Next")
                report.check(f"Next plays {name}",
                             status == 0 and controls.url() == file_url(track.path),
                             f"{text.strip()}; playing {controls.url()}")
                heard.append((track, recorder.frames() / SAMPLE_RATE))
                time.sleep(2.0)

            status, text = controls.call("Stop")
            report.check("Stop over the bus stops the player",
                         status == 0 and controls.status() == "Stopped",
                         f"{text.strip()}; status {controls.status()}")
            time.sleep(0.5)
            status, text = controls.quit()
            ended = player.process.wait(5.0)
            report.check("Quit over the bus ends the program as x does, with status 0",
                         ended == 0, f"{text.strip()}; exit status {ended}")
        finally:
            recorder.stop()
        recording = Recording(recorder.path)
        for track, at in heard:
            # The first half second belongs to the cross-over from the previous deck.
            expect_playing(report, f"{os.path.basename(track.path)} is heard once it is playing",
                           recording, tracks, track, track.level_db + MASTER_DB, at + 0.6,
                           at + 1.6)


def desktop_windows(desktop):
    """Every program's shown top-level windows."""
    shown = []
    for window in desktop.top_level_windows():
        info = desktop.window_info(window)
        if info is not None and info["viewable"] and desktop.pid_of(window) is not None:
            shown.append(window)
    return shown
