"""Test tracks made at run time: steady sines of known pitch, length and level."""

import os
import subprocess
from dataclasses import dataclass

TONE_LEVEL_DB = -1.0  # peak level of every track, in dBFS: loud, and clear of clipping in MP3


@dataclass(frozen=True)
class Track:
    path: str
    frequency: int
    seconds: float
    level_db: float = TONE_LEVEL_DB


def make_tone(folder, name, frequency, seconds, rate=44100, bits=16, mp3=False):
    """A stereo sine as WAV or, through lame at 320 kbit/s, as MP3."""
    wav = os.path.join(folder, name + ".wav")
    subprocess.run(
        ["sox", "-D", "-n", "-r", str(rate), "-c", "2", "-b", str(bits), wav,
         "synth", f"{seconds}", "sine", str(frequency), "gain", f"{TONE_LEVEL_DB}"],
        check=True, capture_output=True,
    )
    if not mp3:
        return Track(wav, frequency, seconds)
    path = os.path.join(folder, name + ".mp3")
    subprocess.run(["lame", "--quiet", "--noreplaygain", "-b", "320", wav, path],
                   check=True, capture_output=True)
    os.remove(wav)
    return Track(path, frequency, seconds)
