"""A playlist of a tone, a file gone from the disk, random bytes named .mp3 and a second tone:
the two tones play with one ordinary cross-fade between them, the player stops after the
second, and the two entries it passed over say why in their tooltips; then Play again and "x"."""

import os
import random
import time

from audio import WINDOW_10MS, Recording, master_db
from checks import (EDGE_TOLERANCE_S, LENGTH_TOLERANCE_S, SILENT_DBFS, add_tracks,
                    check_dropouts, click_exit, describe_marks, expect_playing, expect_silence,
                    fmt_db, require_running, start_program, wait_until_recorded)
from desktop import Desktop, write_png
from harness import SAMPLE_RATE, Session
from media import Track, make_tone

SPEED = 4
# Where the pointer rests between two entries, so each tooltip comes up on its own: a bare
# stretch of the window beside the Speed box.
REST_AT = (228, 70)


def run_unplayable(report, program, keep):
    with Session(keep_dir=keep) as session:
        if keep:
            report.note(f"the run's folder is kept: {session.dir}")
        media = os.path.join(session.dir, "Music")
        os.makedirs(media)
        first = make_tone(media, "01 Sine 400 Hz", 400, 14.0)
        second = make_tone(media, "04 Sine 600 Hz", 600, 12.0, mp3=True)
        gone = os.path.join(media, "02 Gone.mp3")
        noise = os.path.join(media, "03 Noise.mp3")
        with open(gone, "wb") as out:
            out.write(b"soon gone")
        with open(noise, "wb") as out:
            out.write(random.Random(15).randbytes(64 * 1024))
        entries = [first, Track(gone, 0, 0), Track(noise, 0, 0), second]
        tracks = [first, second]
        recorder = session.start_recorder()
        desktop = Desktop(session.env)
        marks = {}
        tooltips = {}
        player = start_program(report, session, desktop, program)
        try:
            add_tracks(report, player, entries)
            # Added while it was there; gone by the time it is played.
            os.remove(gone)
            player.type_speed(str(SPEED))
            require_running(report, player, "before Play")
            marks["play"] = recorder.frames() / SAMPLE_RATE
            player.click("play")
            # The engine passes over the two bad entries when the fade starts, 10 to 11 s in.
            wait_until_recorded(report, player, recorder, marks["play"] + 12.5)
            for index in range(len(entries)):
                tooltips[index] = tooltip_of(player, desktop, index, session.dir)
            wait_until_recorded(report, player, recorder, marks["play"] + 26.0)
            marks["replay"] = recorder.frames() / SAMPLE_RATE
            player.click("play")
            time.sleep(1.5)
            click_exit(report, player, recorder, marks)
        finally:
            recorder.stop()
        recording = Recording(recorder.path)
        report.note("marks (s into the recording): " + describe_marks(marks))
        analyse_unplayable(report, recording, tracks, marks)
        check_tooltips(report, tooltips)


def tooltip_of(player, desktop, index, folder):
    """The geometry of the tooltip shown while the pointer rests on entry `index`, or None."""
    desktop.move_pointer(player.geometry["x"] + REST_AT[0], player.geometry["y"] + REST_AT[1])
    time.sleep(0.8)
    player.point_at_entry(index)
    shown = desktop.wait_for_windows(player.process.pid, lambda windows: len(windows) > 1, 2.0)
    tips = [info for window, info in shown if window != player.window]
    if tips and index == 2:
        # A picture of it, for a person to look at.
        width, height, pixels = desktop.grab_screen()
        write_png(os.path.join(folder, "tooltip.png"), width, height, pixels)
    return tips[0] if tips else None


def check_tooltips(report, tooltips):
    for index, what in ((1, "the missing file"), (2, "the random bytes")):
        tip = tooltips.get(index)
        report.check(f"the entry of {what} shows a tooltip", tip is not None,
                     "none shown" if tip is None else f"{tip['width']} x {tip['height']}")
    for index in (0, 3):
        report.check(f"the played entry {index} shows no tooltip", tooltips.get(index) is None,
                     f"one of {tooltips[index]['width']} x {tooltips[index]['height']} shown"
                     if tooltips.get(index) else "")
    if tooltips.get(1) and tooltips.get(2):
        report.check("the two tooltips give different reasons (not found, not audio)",
                     tooltips[1]["width"] != tooltips[2]["width"],
                     f"widths {tooltips[1]['width']} and {tooltips[2]['width']}")


def analyse_unplayable(report, recording, tracks, marks):
    first, second = tracks
    base = first.level_db + master_db(2)
    check_dropouts(report, recording)
    play = marks["play"]
    detect = base - 60
    on1 = recording.onset(first.frequency, detect, start=play)
    if not report.check("Play starts the first tone at once", on1 is not None and on1 - play < 0.5,
                        "no 400 Hz after Play" if on1 is None else f"{on1 - play:.2f} s after"):
        return
    on2 = recording.onset(second.frequency, detect, start=on1)
    end1 = recording.ending(first.frequency, detect, start=on1 + 1)
    end2 = recording.ending(second.frequency, detect, start=on2 + 1) if on2 else None
    if not report.check("the second tone follows the first, past the two bad entries",
                        on2 is not None and end1 is not None and end2 is not None,
                        f"second tone {'heard' if on2 else 'never heard'}"):
        return
    lead = end1 - on2 - recording.dropout_seconds(on2, end1)
    report.check(f"the second tone comes in as an ordinary cross-fade, on the first tick with "
                 f"{SPEED} s or less left", SPEED - 1 - EDGE_TOLERANCE_S < lead
                 <= SPEED + EDGE_TOLERANCE_S, f"it starts {lead:.2f} s before the first ends")
    start_level = recording.level_db(second.frequency, on2 + 0.005, on2 + 0.105, WINDOW_10MS)
    report.check("it rises from the start-up fader 10 (-30 dB), as the first fade does",
                 abs(start_level - (base - 30) - 0.5) <= 0.7,
                 f"{fmt_db(start_level)} in its first 100 ms, expected about {base - 29.5:.2f}")
    for track, onset, end in ((first, on1, end1), (second, on2, end2)):
        played = end - onset - recording.dropout_seconds(onset, end)
        report.check(f"the {track.frequency} Hz tone plays its whole {track.seconds} s",
                     abs(played - track.seconds) <= LENGTH_TOLERANCE_S, f"{played:.3f} s")
    quiet = recording.silence_from(on1, SILENT_DBFS)
    report.check("nothing is silent from the first tone's start to the second tone's end",
                 quiet is not None and quiet >= end2 - EDGE_TOLERANCE_S,
                 "never silent" if quiet is None
                 else f"first silence {quiet - on1:.2f} s in, the second tone ends "
                      f"{end2 - on1:.2f} s in")
    expect_silence(report, "after the second tone the player stops and stays silent", recording,
                   tracks, end2 + 0.05, marks["replay"])
    expect_playing(report, "Play after the end plays the second tone again: the player stopped "
                   "and the marker is gone", recording, tracks, second, base,
                   marks["replay"] + 0.4, marks["replay"] + 1.4)
