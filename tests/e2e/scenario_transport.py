"""The master slider from the keyboard, the clamped cross-fade, and Stop, Next (also with a real
double click), Previous, the deck panel's pause and play, Remove and Clear while playing; then
"x"."""

import math
import os
import time

from audio import Recording, master_db
from checks import (EDGE_TOLERANCE_S, LEVEL_TOLERANCE_DB, SILENT_DBFS, add_tracks,
                    check_dropouts, click_exit, describe, describe_clocks, describe_marks,
                    expect_playing, expect_silence, fmt_db, levels_at, mark_play,
                    require_running, start_program, wait_until_recorded)
from desktop import Desktop
from harness import SAMPLE_RATE, Session
from media import make_tone


def run_transport(report, program, keep):
    with Session(keep_dir=keep) as session:
        if keep:
            report.note(f"the run's folder is kept: {session.dir}")
        media = os.path.join(session.dir, "Music")
        os.makedirs(media)
        tracks = [make_tone(media, f"Long sine {f} Hz", f, 30.0) for f in (400, 600, 900)]
        recorder = session.start_recorder()
        desktop = Desktop(session.env)
        marks = {}
        steps = []
        player = start_program(report, session, desktop, program)
        try:
            had_focus = player.ensure_keyboard_focus()
            report.note("the window " + ("had" if had_focus else "did not have")
                        + " the X input focus at start")
            # The master slider holds the keyboard focus from the start: 2 -> 3.
            player.key("Right")
            add_tracks(report, player, tracks)
            mark_play(marks, recorder)
            player.click("play")
            time.sleep(1.3)
            marks["keys"] = []
            for key, value in (("Left", 2), ("Right", 3), ("Page_Up", 8), ("Page_Down", 3),
                               ("Left", 2)):
                require_running(report, player, "before a key press")
                marks["keys"].append((key, value, recorder.frames() / SAMPLE_RATE))
                player.key(key)
                time.sleep(1.1)
            # The box still reads its first "25": against 30 s tracks the engine clamps the fade
            # to 15 s, so the next entry comes in 15 s after Play.
            wait_until_recorded(report, player, recorder, marks["play"] + 19.5)
            for action, expected, name, wait in (
                    ("stop", None, "Stop silences both decks", 1.3),
                    ("next", None, "Next does nothing while stopped: it is disabled", 1.3),
                    ("play", 0, "Play after Stop plays the selected entry, still the first", 1.3),
                    ("next", 1, "Next from the first entry plays the second", 1.3),
                    ("next", 2, "Next plays the third", 1.3),
                    ("next", 0, "Next from the last entry plays the first", 1.3),
                    ("double-next", 1, "a double click on Next moves one entry: the second "
                     "plays", 1.3),
                    ("previous", 0, "Previous from the second entry plays the first", 1.3),
                    ("previous", 2, "Previous from the first entry plays the last", 1.3),
                    ("previous", 1, "Previous plays the entry before", 1.3),
                    ("stop", None, "Stop silences the deck", 1.3),
                    ("play", 1, "Play plays the selected entry, the second", 1.3),
                    ("panel-pause", None, "the deck panel's pause holds the sound", 1.3),
                    ("panel-play", 1, "the deck panel's play goes on with the same entry", 1.3),
                    ("remove", None, "Remove of the playing entry stops it", 1.3),
                    ("play", 0, "Play with nothing selected plays the first entry", 1.3),
                    ("next", 2, "Next now plays the old third entry: Remove took the second",
                     1.3),
                    ("clear", None, "Clear while playing stops the player on the next tick",
                     2.8)):
                require_running(report, player, f"before {action}")
                steps.append((action, expected, name, recorder.frames() / SAMPLE_RATE))
                if action == "double-next":
                    player.double_click("next")
                else:
                    player.click(action)
                time.sleep(wait)
            click_exit(report, player, recorder, marks)
        finally:
            recorder.stop()
        recording = Recording(recorder.path)
        report.note("marks (s into the recording): " + describe_marks(marks) + "; " + ", ".join(
            f"{action} {mark:.2f}" for action, _, _, mark in steps))
        report.note(describe_clocks(marks))
        analyse_transport(report, recording, tracks, marks, steps)


def analyse_transport(report, recording, tracks, marks, steps):
    check_dropouts(report, recording)
    level = tracks[0].level_db
    play = marks["play"]
    keys = marks["keys"]
    measured = expect_playing(
        report, "Right at start moves the master slider from 2 to 3 (level 19500)", recording,
        tracks, tracks[0], level + master_db(3), play + 0.4, keys[0][2] - 0.1)
    previous_value = 3
    for index, (key, value, mark) in enumerate(keys):
        end = keys[index + 1][2] if index + 1 < len(keys) else mark + 1.1
        now = recording.level_db(tracks[0].frequency, mark + 0.3, end - 0.1)
        expected_change = master_db(value) - master_db(previous_value)
        report.check(f"{key} moves the master slider {previous_value} -> {value}: "
                     f"{expected_change:+.2f} dB",
                     abs((now - measured) - expected_change) <= 0.25
                     and abs(now - (level + master_db(value))) <= LEVEL_TOLERANCE_DB,
                     f"level {fmt_db(measured)} -> {fmt_db(now)}, {now - measured:+.2f} dB")
        measured, previous_value = now, value

    detect = level + master_db(2) - 60
    first_on = recording.onset(tracks[0].frequency, detect, start=play)
    second_on = recording.onset(tracks[1].frequency, detect, start=play)
    clamp = tracks[0].seconds / 2
    played = None
    if first_on is not None and second_on is not None:
        played = second_on - first_on - recording.dropout_seconds(first_on, second_on)
    report.check(f"a cross-fade longer than half the track is clamped to {clamp:g} s",
                 played is not None
                 and clamp - EDGE_TOLERANCE_S <= played <= clamp + 1 + EDGE_TOLERANCE_S,
                 "no second entry before Stop" if played is None
                 else f"the next entry starts {played:.2f} s into the first")

    base = level + master_db(2)
    for number, (action, expected, name, mark) in enumerate(steps):
        if number == 0:
            both = levels_at(recording, tracks[:2], mark - 0.5, mark - 0.05)
            report.check("both decks sound before the first Stop",
                         all(value > base - 40 for value in both.values()), describe(both))
        if expected is not None:
            expect_playing(report, name, recording, tracks, tracks[expected], base, mark + 0.35,
                           mark + 1.15)
        elif action == "clear":
            expect_silence(report, name, recording, tracks, mark + 1.5, mark + 2.7)
            if second_on is not None:
                check_stop_on_tick(report, recording, mark, second_on)
        else:
            expect_silence(report, name, recording, tracks, mark + 0.3, mark + 1.2)
            if action != "next":
                quiet = recording.silence_from(mark, SILENT_DBFS)
                report.check(f"{name}: at once",
                             quiet is not None and quiet - mark <= 0.2,
                             "never silent" if quiet is None
                             else f"silent {quiet - mark:.2f} s after the click")
    expect_silence(report, '"x" leaves the stopped player silent to the end', recording, tracks,
                   marks["exit"], recording.seconds())


def check_stop_on_tick(report, recording, mark, tick):
    """Clear stops nothing itself: the player stops at the engine's next tick. The ticks fall
    whole seconds after `tick`, a moment at which the engine was seen to act."""
    quiet = recording.silence_from(mark, SILENT_DBFS)
    following = tick + math.ceil(mark - tick)
    # A click just before a tick may be handled just after it.
    candidates = [following, following + 1] if following - mark < 0.1 else [following]
    ok = quiet is not None and any(abs(quiet - t) <= EDGE_TOLERANCE_S + 0.02
                                   for t in candidates)
    report.check("after Clear the sound goes on until the next tick, and stops there", ok,
                 "never silent" if quiet is None else
                 f"silent {quiet - mark:.2f} s after the click; the next tick was "
                 f"{following - mark:.2f} s after it")
