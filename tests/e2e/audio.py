"""Measuring the recorded sink: the level of each test tone in short windows, onsets and ends,
and the levels the player's faders and master slider should give.

The tones are whole multiples of 100 Hz, so every 10 ms window (480 frames at 48 kHz) holds a
whole number of their cycles: the tones are then orthogonal over each window and one tone's
level can be read without any leakage from the others.
"""

import bisect
import itertools
import math

import numpy as np

from harness import CHANNELS, SAMPLE_RATE

WINDOW_10MS = SAMPLE_RATE // 100
WINDOW_100MS = SAMPLE_RATE // 10
FLOOR_DB = -200.0

MASTER_FULL_SCALE = 65535
MASTER_STEP = 6500
FADER_TOP = 40


def db(amplitude):
    return 20.0 * math.log10(amplitude) if amplitude > 0 else FLOOR_DB


def master_db(slider_value):
    """Gain of the master level that a Slider5 position gives."""
    return db(slider_value * MASTER_STEP / MASTER_FULL_SCALE)


def fader_db(value):
    """Gain of a deck whose fader stands at `value` (0..40)."""
    return float(value - FADER_TOP)


def round_half_even(value):
    return int(round(value))  # Python rounds halves to the even neighbour.


class Recording:
    """The recorded sink, as the mean of both channels."""

    def __init__(self, path):
        raw = np.fromfile(path, dtype="<f4")
        usable = (len(raw) // CHANNELS) * CHANNELS
        stereo = raw[:usable].reshape(-1, CHANNELS).astype(np.float64)
        self.left = stereo[:, 0]
        self.right = stereo[:, 1]
        self.mono = stereo.mean(axis=1)
        self.dropouts = find_dropouts(self.mono)
        self._dropout_starts = [begin for begin, _ in self.dropouts]
        self._dropout_totals = list(itertools.accumulate(length for _, length in self.dropouts))
        # Prefix sums of "at or near a dropout", so any window can be tested at once; the guard
        # keeps the measurement off the splice on either side of the gap too.
        guard = WINDOW_10MS
        marks = np.zeros(len(self.mono) + 1, dtype=np.int64)
        for start, length in self.dropouts:
            marks[max(0, start - guard)] += 1
            marks[min(len(self.mono), start + length + guard)] -= 1
        self._near_dropout = np.concatenate(([0], np.cumsum(np.cumsum(marks)[:-1] > 0)))

    def seconds(self):
        return len(self.mono) / SAMPLE_RATE

    def tone_db(self, frequency, start, end, window=WINDOW_10MS, hop=None):
        """Peak amplitude of the tone in dBFS, per window from `start` to `end` seconds.

        Gives (window start times in seconds, levels)."""
        hop = hop or window
        first = max(0, int(round(start * SAMPLE_RATE)))
        last = min(len(self.mono), int(round(end * SAMPLE_RATE)))
        if last - first < window:
            return np.zeros(0), np.zeros(0)
        count = (last - first - window) // hop + 1
        starts = first + hop * np.arange(count)
        n = np.arange(window)
        basis = np.exp(-2j * np.pi * frequency * n / SAMPLE_RATE)
        if hop == window:
            block = self.mono[first:first + count * window].reshape(count, window)
        else:
            index = starts[:, None] + n[None, :]
            block = self.mono[index]
        amplitude = 2.0 * np.abs(block @ basis) / window
        with np.errstate(divide="ignore"):
            levels = np.where(amplitude > 0, 20.0 * np.log10(np.maximum(amplitude, 1e-12)),
                              FLOOR_DB)
        return starts / SAMPLE_RATE, levels

    def clean(self, times, window):
        """For windows starting at `times` (seconds): true where no dropout lies in or next to
        the window."""
        first = np.clip(np.round(np.asarray(times) * SAMPLE_RATE).astype(np.int64), 0,
                        len(self.mono))
        last = np.clip(first + window, 0, len(self.mono))
        return self._near_dropout[last] - self._near_dropout[first] == 0

    def level_db(self, frequency, start, end, window=WINDOW_100MS):
        """The tone's level over the whole span, as one figure: the median of its windows,
        leaving out those that hold a dropout."""
        times, levels = self.tone_db(frequency, start, end, window=window)
        kept = levels[self.clean(times, window)]
        if len(kept) == 0:
            kept = levels
        if len(kept) == 0:
            return FLOOR_DB
        return float(np.median(kept))

    def dropout_seconds(self, start=0.0, end=None):
        """Seconds of silence the sound server inserted between `start` and `end`."""
        first = start * SAMPLE_RATE
        last = len(self.mono) if end is None else end * SAMPLE_RATE
        return sum(length for begin, length in self.dropouts if first <= begin < last) \
            / SAMPLE_RATE

    def program_time(self, time):
        """Where the program's own output stood when the recording reached `time`: the
        recording's time less the silence inserted before it. A glide of one second lasts one
        second of the program's output, however many gaps the sound server put into it."""
        frame = time * SAMPLE_RATE
        count = bisect.bisect_left(self._dropout_starts, frame)
        if count == 0:
            return time
        begin, length = self.dropouts[count - 1]
        inserted = self._dropout_totals[count - 1] - length + min(length, frame - begin)
        return time - inserted / SAMPLE_RATE

    def sounding_seconds(self):
        return float(np.count_nonzero(np.abs(self.mono) > 1e-4)) / SAMPLE_RATE

    def rms_db(self, start, end):
        first = max(0, int(round(start * SAMPLE_RATE)))
        last = min(len(self.mono), int(round(end * SAMPLE_RATE)))
        if last <= first:
            return FLOOR_DB
        left = self.left[first:last]
        right = self.right[first:last]
        power = (np.mean(left * left) + np.mean(right * right)) / 2
        return 10.0 * math.log10(power) if power > 0 else FLOOR_DB

    def silence_from(self, start, threshold_db, hold=0.1):
        """When all sound falls below `threshold_db` (RMS, 1 ms steps) and stays there for at
        least `hold` seconds, or None."""
        step = SAMPLE_RATE // 1000
        first = max(0, int(round(start * SAMPLE_RATE)))
        count = (len(self.mono) - first) // step
        if count <= 0:
            return None
        block = self.mono[first:first + count * step].reshape(count, step)
        with np.errstate(divide="ignore"):
            power = np.mean(block * block, axis=1)
            levels = np.where(power > 0, 10.0 * np.log10(np.maximum(power, 1e-30)), FLOOR_DB)
        index = _first_run(levels < threshold_db, max(1, int(hold * 1000)))
        return None if index is None else start + index / 1000.0

    def onset(self, frequency, threshold_db, start=0.0, end=None, hold=0.05):
        """When the tone starts to sound above `threshold_db` and goes on for at least `hold`
        seconds, to about a millisecond, or None. The hold passes over the brief splash that
        another tone's own start leaves in every frequency."""
        end = self.seconds() if end is None else end
        times, levels = self.tone_db(frequency, start, end)
        first = _first_run(levels > threshold_db, _windows(hold))
        if first is None:
            return None
        coarse = max(start, times[first] - 0.02)
        return self._edge(frequency, coarse, coarse + 0.05, rising=True)

    def ending(self, frequency, threshold_db, start, end=None, hold=0.05):
        """When the tone, sounding above `threshold_db` at `start`, stops sounding for at least
        `hold` seconds, or None."""
        end = self.seconds() if end is None else end
        times, levels = self.tone_db(frequency, start, end)
        first = _first_run(levels <= threshold_db, _windows(hold))
        if first is None:
            return None
        coarse = max(start, times[first] - 0.03)
        return self._edge(frequency, coarse, coarse + 0.05, rising=False)

    def _edge(self, frequency, start, end, rising):
        # Slide a 10 ms window by 1 ms: the tone's edge lies where the window's level passes
        # half of the steady level beside it, which is when the window straddles the edge evenly.
        times, levels = self.tone_db(frequency, start, end + 0.02, hop=SAMPLE_RATE // 1000)
        if len(levels) == 0:
            return None
        amplitude = 10.0 ** (levels / 20.0)
        reference = amplitude[-5:].max() if rising else amplitude[:5].max()
        half = reference / 2
        crossing = (np.nonzero(amplitude >= half)[0] if rising
                    else np.nonzero(amplitude < half)[0])
        if len(crossing) == 0:
            return None
        return float(times[crossing[0]] + WINDOW_10MS / 2 / SAMPLE_RATE)


def find_dropouts(samples, shortest=3, longest=SAMPLE_RATE // 2, guard=200):
    """Runs of exact digital silence inside sound: what is heard when the program's sound does
    not arrive in time. Gives (first frame, length) pairs."""
    silent = samples == 0
    if not silent.any():
        return []
    edges = np.diff(np.concatenate(([0], silent.astype(np.int8), [0])))
    starts = np.nonzero(edges == 1)[0]
    ends = np.nonzero(edges == -1)[0]
    dropouts = []
    for start, end in zip(starts, ends):
        length = end - start
        if not shortest <= length <= longest or start < guard or end + guard > len(samples):
            continue
        before = np.abs(samples[start - guard:start]).max()
        after = np.abs(samples[end:end + guard]).max()
        if before > 1e-4 and after > 1e-4:
            dropouts.append((int(start), int(length)))
    return dropouts


def _windows(seconds):
    return max(1, int(round(seconds * SAMPLE_RATE / WINDOW_10MS)))


def _first_run(flags, length):
    """Index of the first of `length` consecutive true flags, or None."""
    run = 0
    for index, flag in enumerate(flags):
        run = run + 1 if flag else 0
        if run == length:
            return index - length + 1
    return None


# -- what the faders should do --


class GainCurve:
    """The gain of one deck over time, in dB: a new target glides there linearly in dB over one
    second from wherever the level is, while the deck plays; the deck's first level applies at
    once when it starts."""

    GLIDE_SECONDS = 1.0

    def __init__(self, start_time, start_db, clock=None):
        # `clock` turns a time of the recording into the time of the output that played it.
        self._clock = clock or (lambda time: time)
        self._segments = [(start_time, start_db, start_db, 0.0)]

    def level_at(self, time):
        level = None
        for begin, origin, target, length in self._segments:
            if time < begin:
                break
            elapsed = self._clock(time) - self._clock(begin)
            if length == 0 or elapsed >= length:
                level = target
            else:
                level = origin + (target - origin) * elapsed / length
        return level

    def glide_to(self, time, target_db):
        origin = self.level_at(time)
        self._segments.append((time, origin, target_db, self.GLIDE_SECONDS))


def fade_walk(speed_seconds, incoming_start, outgoing_start, ticks):
    """The fader values the engine writes during one cross-fade, one move per tick: the incoming
    fader rises by 40 / (L / 2), rounded, until it reads 40, then the outgoing one falls.

    Gives a list of (tick index, "in" or "out", new value) for the ticks given."""
    step = FADER_TOP / (speed_seconds / 2)
    incoming, outgoing = incoming_start, outgoing_start
    moves = []
    for index in range(ticks):
        if incoming < FADER_TOP:
            written = min(FADER_TOP, max(0, round_half_even(incoming + step)))
            if written != incoming:
                moves.append((index, "in", written))
            incoming = written
        else:
            written = min(FADER_TOP, max(0, round_half_even(outgoing - step)))
            if written != outgoing:
                moves.append((index, "out", written))
            outgoing = written
    return moves
