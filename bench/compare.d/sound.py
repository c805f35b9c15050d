"""What the null sink played during a stretch of the run, read from the recording of its monitor."""

import math

import numpy as np

from servers import BYTES_PER_FRAME, CHANNELS, SAMPLE_RATE

_BLOCK = SAMPLE_RATE // 100  # 10 ms
SILENT_DBFS = -60.0


def _db(power):
    return 10 * math.log10(power) if power > 0 else -math.inf


def analyse(path, first_frame, end_frame, marker_hz):
    """Level, share of silent 10 ms blocks, and how far the marker tone stands above the noise
    around it (dB), of the recorded frames [first_frame, end_frame)."""
    count = max(0, end_frame - first_frame)
    samples = np.fromfile(path, dtype="<f4", count=count * CHANNELS,
                          offset=first_frame * BYTES_PER_FRAME)
    frames = samples.reshape(-1, CHANNELS).mean(axis=1)
    if frames.size < SAMPLE_RATE:
        return {"seconds": frames.size / SAMPLE_RATE, "rms_dbfs": -math.inf,
                "silent_share": 1.0, "gaps": 0, "longest_gap_ms": 0, "marker_db": 0.0}
    blocks = frames[: frames.size // _BLOCK * _BLOCK].reshape(-1, _BLOCK)
    block_db = 10 * np.log10(np.mean(blocks ** 2, axis=1) + 1e-20)

    # One-second spectra, averaged: a steady tone gathers in one bin, noise spreads over all.
    seconds = frames[: frames.size // SAMPLE_RATE * SAMPLE_RATE].reshape(-1, SAMPLE_RATE)
    spectrum = np.mean(np.abs(np.fft.rfft(seconds * np.hanning(SAMPLE_RATE), axis=1)) ** 2,
                       axis=0)
    tone = int(round(marker_hz))
    peak = spectrum[tone - 2: tone + 3].sum()
    around = np.concatenate([spectrum[tone - 200: tone - 20], spectrum[tone + 20: tone + 200]])
    silent = block_db < SILENT_DBFS
    # Runs of silent blocks: each is a gap in the sound (an underrun, a stall).
    edges = np.diff(np.concatenate([[0], silent.astype(np.int8), [0]]))
    starts, ends = np.flatnonzero(edges == 1), np.flatnonzero(edges == -1)
    return {
        "seconds": frames.size / SAMPLE_RATE,
        "rms_dbfs": _db(float(np.mean(frames ** 2))),
        "silent_share": float(np.mean(silent)),
        "gaps": int(starts.size),
        "longest_gap_ms": int((ends - starts).max() * 10) if starts.size else 0,
        "marker_db": _db(float(peak)) - _db(float(np.median(around)) * 5),
    }


_STEP = SAMPLE_RATE // 500  # 2 ms


def first_change(path, first_frame, end_frame, kind):
    """Milliseconds from `first_frame` to the first 2 ms block of the recording that is silent
    ("silent"), sounds ("sound") or lies 3 dB below the first 50 ms ("quieter"); None when none
    does before `end_frame`."""
    count = max(0, end_frame - first_frame)
    samples = np.fromfile(path, dtype="<f4", count=count * CHANNELS,
                          offset=first_frame * BYTES_PER_FRAME)
    frames = samples.reshape(-1, CHANNELS).mean(axis=1)
    blocks = frames[: frames.size // _STEP * _STEP].reshape(-1, _STEP)
    if blocks.shape[0] < 25:
        return None
    block_db = 10 * np.log10(np.mean(blocks ** 2, axis=1) + 1e-20)
    if kind == "silent":
        hits = block_db < SILENT_DBFS
    elif kind == "sound":
        hits = block_db > SILENT_DBFS + 20
    else:
        # Level over 10 ms windows, against the level the stretch began with.
        window = np.convolve(np.mean(blocks ** 2, axis=1), np.ones(5) / 5, mode="valid")
        level = 10 * np.log10(window + 1e-20)
        hits = np.concatenate([level < level[:20].mean() - 3, np.zeros(4, dtype=bool)])
    found = np.flatnonzero(hits)
    return float(found[0] * 2) if found.size else None
