"""Three tracks added through the open-file dialog, a short cross-fade typed, Play, and the
whole playlist mixed through to its end by the engine; then Play again and "x"."""

import os
import time

from audio import WINDOW_10MS, GainCurve, Recording, fade_walk, fader_db, master_db
from checks import (EDGE_TOLERANCE_S, LENGTH_TOLERANCE_S, LEVEL_TOLERANCE_DB, SILENT_DBFS,
                    add_tracks, check_dropouts, click_exit, describe, describe_clocks,
                    describe_marks, expect_playing, expect_silence, fmt_db, levels_at,
                    mark_play, require_running, start_program, wait_until_recorded)
from desktop import Desktop
from harness import SAMPLE_RATE, Session
from media import make_tone
from window_checks import check_screenshot, check_window


def run_automix(report, program, screenshot, keep):
    speed = 8
    with Session(keep_dir=keep) as session:
        if keep:
            report.note(f"the run's folder is kept: {session.dir}")
        media = os.path.join(session.dir, "Music")
        os.makedirs(media)
        # Lengths of half a second keep the engine's decisions away from the ticks: a deck
        # started on a tick is a whole number of seconds in at every later tick.
        tracks = [
            make_tone(media, "01 Sine 400 Hz", 400, 18.0, rate=44100, bits=16),
            make_tone(media, "02 Sine 600 Hz", 600, 18.5, rate=44100, mp3=True),
            make_tone(media, "03 Sine 900 Hz", 900, 17.5, rate=48000, bits=24),
        ]
        recorder = session.start_recorder()
        desktop = Desktop(session.env)
        marks = {}
        player = start_program(report, session, desktop, program)
        try:
            check_window(report, desktop, player)
            add_tracks(report, player, tracks)
            player.type_speed(str(speed))
            require_running(report, player, "before Play")
            mark_play(marks, recorder)
            player.click("play")
            time.sleep(2.5)
            check_screenshot(report, player, screenshot)
            # The last track ends at most 39.5 s after Play; then the player should stay silent.
            wait_until_recorded(report, player, recorder, marks["play"] + 42.5)
            marks["replay"] = recorder.frames() / SAMPLE_RATE
            player.click("play")
            time.sleep(1.5)
            click_exit(report, player, recorder, marks)
        finally:
            recorder.stop()
        recording = Recording(recorder.path)
        report.note("marks (s into the recording): " + describe_marks(marks))
        report.note(describe_clocks(marks))
        analyse_automix(report, recording, tracks, speed, marks)


def analyse_automix(report, recording, tracks, speed, marks):
    first, second, third = tracks
    base = first.level_db + master_db(2)
    report.note(f"recorded {recording.seconds():.1f} s; full level is {base:.2f} dBFS "
                f"(tracks at {first.level_db:.1f} dBFS, master level 13000 of 65535)")
    check_dropouts(report, recording)
    play = marks["play"]
    detect = base - 60

    on1 = recording.onset(first.frequency, detect, start=play)
    if not report.check("Play starts the first entry at once",
                        on1 is not None and on1 - play < 0.5,
                        "no 400 Hz after Play" if on1 is None else f"{on1 - play:.2f} s after"):
        return
    on2 = recording.onset(second.frequency, detect, start=on1)
    on3 = recording.onset(third.frequency, detect, start=on2) if on2 is not None else None
    report.check("each entry is started in turn", on2 is not None and on3 is not None,
                 f"second entry {'heard' if on2 else 'never heard'}, "
                 f"third entry {'heard' if on3 else 'never heard'}")
    if on2 is None or on3 is None:
        return
    end1 = recording.ending(first.frequency, detect, start=on1 + 1)
    end2 = recording.ending(second.frequency, detect, start=on2 + 1)
    end3 = recording.ending(third.frequency, detect, start=on3 + 1)
    endless = [f"{track.frequency} Hz from {onset:.2f} s" for track, onset, end in
               ((first, on1, end1), (second, on2, end2), (third, on3, end3)) if end is None]
    if not report.check("each entry comes to an end", not endless,
                        "no end heard for the entry at " + ", ".join(endless)):
        return

    # Silence that the sound server inserted while the program was late delays what follows
    # in the recording, but is no part of what the program played.
    for track, onset, end in ((first, on1, end1), (second, on2, end2), (third, on3, end3)):
        played = end - onset - recording.dropout_seconds(onset, end)
        report.check(f"the {track.frequency} Hz entry plays its whole {track.seconds} s",
                     abs(played - track.seconds) <= LENGTH_TOLERANCE_S, f"{played:.3f} s")

    steady1 = recording.level_db(first.frequency, on1 + 0.2, on2 - 0.1)
    report.check("the first entry plays at fader 40 and master level 2 (full scale -14.05 dB)",
                 abs(steady1 - base) <= LEVEL_TOLERANCE_DB,
                 f"{fmt_db(steady1)}, expected {base:.2f} dBFS")
    others = levels_at(recording, tracks[1:], on1 + 0.2, on2 - 0.1)
    report.check("nothing else sounds before the first cross-fade",
                 all(level < SILENT_DBFS for level in others.values()), describe(others))

    for outgoing_end, incoming_on, what in ((end1, on2, "second"), (end2, on3, "third")):
        lead = outgoing_end - incoming_on - recording.dropout_seconds(incoming_on, outgoing_end)
        report.check(f"the {what} entry starts on the first tick with {speed} s or less left",
                     speed - 1 - EDGE_TOLERANCE_S < lead <= speed + EDGE_TOLERANCE_S,
                     f"it starts {lead:.2f} s before the track before it ends")
    # A deck started on a tick has played whole seconds at every later tick.
    ticks_in = int(-(-(second.seconds - speed) // 1))
    report.check(f"the third entry starts {ticks_in} ticks after the second",
                 abs(on3 - on2 - ticks_in) <= EDGE_TOLERANCE_S, f"{on3 - on2:.3f} s after")

    # The faders as the engine walks them: ticks a second apart from each fade's first tick.
    clock = recording.program_time
    curve1 = GainCurve(on1, fader_db(40), clock)
    # The first fade after start-up raises deck 2 from 10; the hand-over left deck 1's at 0.
    curve2 = GainCurve(on2, fader_db(10), clock)
    curve3 = GainCurve(on3, fader_db(0), clock)
    walks = []
    for fade_on, outgoing_end, incoming, outgoing, start_in in (
            (on2, end1, curve2, curve1, 10), (on3, end2, curve3, curve2, 0)):
        ticks = int((outgoing_end - fade_on) // 1) + 1
        moves = fade_walk(speed, start_in, 40, ticks)
        walks.append(moves)
        for index, who, value in moves:
            (incoming if who == "in" else outgoing).glide_to(fade_on + index, fader_db(value))
    report.note("fader walks: " + "; ".join(
        " ".join(f"{who}{value}" for _, who, value in moves) for moves in walks))

    start_level = recording.level_db(second.frequency, on2 + 0.005, on2 + 0.105, WINDOW_10MS)
    report.check("the first cross-fade raises deck 2 from its start-up fader 10 (-30 dB)",
                 abs(start_level - (base - 30) - 0.5) <= 0.7,
                 f"{fmt_db(start_level)} in its first 100 ms, expected about {base - 29.5:.2f}")
    start_level = recording.level_db(third.frequency, on3 + 0.005, on3 + 0.105, WINDOW_10MS)
    report.check("the second cross-fade raises deck 1 from 0 (-40 dB), where the hand-over "
                 "left it", abs(start_level - (base - 40) - 0.5) <= 0.7,
                 f"{fmt_db(start_level)} in its first 100 ms, expected about {base - 39.5:.2f}")

    check_rise_then_fall(report, recording, first, second, base, on2, end1, "first")
    check_rise_then_fall(report, recording, second, third, base, on3, end2, "second")

    for track, curve, onset, end in ((first, curve1, on1, end1), (second, curve2, on2, end2),
                                     (third, curve3, on3, end3)):
        check_against_walk(report, recording, track, curve, base, onset, end)

    steady3 = recording.level_db(third.frequency, on3 + 4.2, end3 - 0.1)
    report.check("the last entry never fades: it plays on at full level to its end",
                 abs(steady3 - base) <= LEVEL_TOLERANCE_DB, fmt_db(steady3))
    expect_silence(report, "after the last entry the player stops and stays silent", recording,
                   tracks, end3 + 0.05, marks["replay"])
    expect_playing(report, "Play after the end plays the last entry again (its marker is gone)",
                   recording, tracks, third, base, marks["replay"] + 0.4,
                   marks["replay"] + 1.4)
    expect_silence(report, '"x" ends the sound with the program', recording, tracks,
                   marks["exit"] + 0.5, recording.seconds())


def check_rise_then_fall(report, recording, outgoing, incoming, base, fade_on, outgoing_end,
                         which):
    times, levels_in = recording.tone_db(incoming.frequency, fade_on + 0.02, outgoing_end)
    full = times[levels_in >= base - LEVEL_TOLERANCE_DB]
    if not report.check(f"in the {which} cross-fade the incoming entry rises to full level",
                        len(full) > 0, f"it peaks at {fmt_db(levels_in.max())}"):
        return
    rose_at = full[0]
    times, held = recording.tone_db(outgoing.frequency, fade_on + 0.02, rose_at)
    held = held[recording.clean(times, WINDOW_10MS)]
    lowest = held.min() if len(held) else None
    report.check(f"in the {which} cross-fade the outgoing entry holds full level until the "
                 "incoming one is full", lowest is not None and lowest >= base - LEVEL_TOLERANCE_DB,
                 f"incoming full {rose_at - fade_on:.2f} s into the fade; outgoing lowest "
                 + (f"{fmt_db(lowest)} before that" if lowest is not None else "not measured"))
    late = recording.level_db(outgoing.frequency, outgoing_end - 0.45, outgoing_end - 0.05)
    report.check(f"in the {which} cross-fade the outgoing entry then falls away",
                 late < base - 30, f"{fmt_db(late)} in its last half second")


def check_against_walk(report, recording, track, curve, base, onset, end):
    # Leave out the windows that hold the tone's own edges, and those that hold a dropout.
    times, measured = recording.tone_db(track.frequency, onset + 0.015, end - 0.015)
    clean = recording.clean(times, WINDOW_10MS)
    centres = times + WINDOW_10MS / 2 / SAMPLE_RATE
    model = [base + curve.level_at(t) for t in centres]
    deviations = [abs(m - e) if ok else 0.0 for m, e, ok in zip(measured, model, clean)]
    worst = max(range(len(deviations)), key=deviations.__getitem__)
    left_out = len(clean) - int(clean.sum())
    report.check(f"the {track.frequency} Hz entry follows its fader walk within "
                 f"{LEVEL_TOLERANCE_DB} dB in every 10 ms", deviations[worst] <= LEVEL_TOLERANCE_DB,
                 f"worst {deviations[worst]:.2f} dB at {centres[worst] - onset:.2f} s into it: "
                 f"{fmt_db(measured[worst])} against {model[worst]:.2f} dBFS"
                 + (f"; {left_out} windows with a dropout left out" if left_out else ""))
    # Glides, never steps: between two 10 ms windows the level moves no more than the glide's
    # own slope allows, plus 0.1 dB.
    worst_excess, at = 0.0, None
    for i in range(1, len(measured)):
        if model[i] < base - 45 or not (clean[i] and clean[i - 1]):
            continue
        nearby = range(max(1, i - 5), min(len(model), i + 6))
        slope = max(abs(model[j] - model[j - 1]) for j in nearby)
        excess = abs(measured[i] - measured[i - 1]) - slope
        if excess > worst_excess:
            worst_excess, at = excess, i
    report.check(f"the {track.frequency} Hz entry glides: no step between 10 ms windows beyond "
                 "the glide's slope + 0.1 dB", worst_excess <= 0.1,
                 "largest excess "
                 + (f"{worst_excess:.2f} dB at {centres[at] - onset:.2f} s into it"
                    if at is not None else "0.00 dB"))
