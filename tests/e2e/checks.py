"""What every scenario shares: the report of checks, the steps that start the program, add
tracks and end it, and the expectations on what the recording holds."""

import os
import time

from harness import SAMPLE_RATE
from player import Player

SILENT_DBFS = -90.0
LEVEL_TOLERANCE_DB = 0.5
# How far an edge seen in the recording may lie from where the ticks put it: the output hands
# each change over at its next buffer, a few tens of milliseconds at most.
EDGE_TOLERANCE_S = 0.06
# A deck plays its file to the sample; onsets and ends are measured to a few milliseconds.
LENGTH_TOLERANCE_S = 0.03


class Report:
    def __init__(self):
        self.passed = 0
        self.failed = 0
        self._started = time.monotonic()

    def _stamp(self):
        return f"[{time.monotonic() - self._started:6.1f} s]"

    def check(self, name, ok, detail=""):
        if ok:
            self.passed += 1
            print(f"{self._stamp()} PASS  {name}" + (f"  ({detail})" if detail else ""),
                  flush=True)
        else:
            self.failed += 1
            print(f"{self._stamp()} FAIL  {name}" + (f": {detail}" if detail else ""),
                  flush=True)
        return ok

    def note(self, text):
        print(f"{self._stamp()}       {text}", flush=True)


class ScenarioAborted(Exception):
    pass


def fmt_db(value):
    return "silent" if value <= -150 else f"{value:.2f} dBFS"


def start_program(report, session, desktop, program, arguments=()):
    desktop.move_pointer(0, 0)  # away from the window, so no tooltip pops up over it
    player = Player(session, desktop, program, arguments)
    if player.wait_for_window() is None:
        status = player.process.wait(0)
        report.check("the program shows a window", False,
                     f"none within 20 s; exit status {status}; log:\n{player.process.log_tail()}")
        raise ScenarioAborted()
    return player


def require_running(report, player, when):
    if not player.process.running():
        report.check(f"the program keeps running ({when})", False,
                     f"it ended with status {player.process.wait(0)}; log:\n"
                     f"{player.process.log_tail()}")
        raise ScenarioAborted()


def add_tracks(report, player, tracks):
    for track in tracks:
        require_running(report, player, "before Add")
        problem = player.add_file(track.path)
        report.check(f"Add takes {os.path.basename(track.path)} through the open-file dialog",
                     problem is None, problem or "")
        if problem is not None:
            raise ScenarioAborted()
    shown = player.shown_windows()
    report.check("once the dialogs are closed only the main window is shown", len(shown) == 1,
                 f"{len(shown)} windows shown")


def click_exit(report, player, recorder, marks):
    require_running(report, player, "before x")
    player.point_at("exit")
    marks["exit"] = recorder.frames() / SAMPLE_RATE
    marks.setdefault("wall", {})["exit"] = time.monotonic()
    started = time.monotonic()
    player.click_here()
    status = player.process.wait(5.0)
    elapsed = time.monotonic() - started
    report.check('"x" ends the program at once', status is not None and elapsed <= 1.0,
                 f"ended after {elapsed:.2f} s" if status is not None
                 else "still running 5 s after the click")
    report.check('"x" ends the program with exit status 0', status == 0,
                 f"exit status {status}" + ("" if status == 0 else
                                            f"; log:\n{player.process.log_tail()}"))
    time.sleep(0.5)


def describe_marks(marks):
    return ", ".join(f"{name} {value:.2f}" for name, value in marks.items()
                     if isinstance(value, float))


def mark_play(marks, recorder):
    marks["play"] = recorder.frames() / SAMPLE_RATE
    marks.setdefault("wall", {})["play"] = time.monotonic()


def describe_clocks(marks):
    """The recording's time against the wall clock's from Play to "x". A sound server that falls
    behind on a busy machine records less time than passes, and a check that reads the engine's
    ticks off the recording then finds them early."""
    wall = marks.get("wall", {})
    if "play" not in wall or "exit" not in wall:
        return "the wall clock was not read at Play and at x"
    return (f"from Play to x the recording advanced {marks['exit'] - marks['play']:.2f} s in "
            f"{wall['exit'] - wall['play']:.2f} s of wall time")


def levels_at(recording, tracks, start, end):
    return {track.frequency: recording.level_db(track.frequency, start, end) for track in tracks}


def describe(levels):
    return ", ".join(f"{frequency} Hz {fmt_db(level)}" for frequency, level in levels.items())


def expect_playing(report, name, recording, tracks, playing, expected_db, start, end):
    levels = levels_at(recording, tracks, start, end)
    ok = abs(levels[playing.frequency] - expected_db) <= LEVEL_TOLERANCE_DB and all(
        level < SILENT_DBFS for frequency, level in levels.items()
        if frequency != playing.frequency)
    report.check(name, ok, f"expected {playing.frequency} Hz alone at {expected_db:.2f} dBFS; "
                           f"heard {describe(levels)}")
    return levels[playing.frequency]


def expect_silence(report, name, recording, tracks, start, end):
    levels = levels_at(recording, tracks, start, end)
    rms = recording.rms_db(start, end)
    ok = rms < SILENT_DBFS and all(level < SILENT_DBFS for level in levels.values())
    report.check(name, ok, f"{start:.2f}-{end:.2f} s: overall {fmt_db(rms)}; {describe(levels)}")


def wait_until_recorded(report, player, recorder, seconds):
    if not recorder.wait_until(seconds, lambda: require_running(report, player, "while playing")):
        report.check("the recording of the sound server goes on", False,
                     f"it stopped at {recorder.frames() / SAMPLE_RATE:.1f} s")
        raise ScenarioAborted()


def check_dropouts(report, recording):
    """Gaps of digital silence inside the sound: the program's sound did not reach the sound
    server in time. On a busy machine a small-buffered SDL output gets a few short ones a second
    (a bare SDL test tone gets as many), so the bar is set where a player that cannot keep up
    shows: more than 5 % of the sound lost, or a gap a listener hears as a break."""
    count = len(recording.dropouts)
    lost = recording.dropout_seconds()
    sounding = max(recording.sounding_seconds(), 1e-9)
    longest = max((length for _, length in recording.dropouts), default=0) / SAMPLE_RATE
    report.check("the sound plays on without breaks (under 5 % lost in gaps, none over 100 ms)",
                 lost <= 0.05 * sounding and longest <= 0.1,
                 f"{count} gaps, {lost * 1000:.0f} ms of {sounding:.1f} s of sound, longest "
                 f"{longest * 1000:.1f} ms" + (": at " + ", ".join(
                     f"{start / SAMPLE_RATE:.2f} s" for start, _ in recording.dropouts[:8])
                     if count else ""))
