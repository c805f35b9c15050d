"""The run's music: MP3s at 192 kbps, 44.1 kHz stereo, encoded by lame from a signal that sox
makes. A chord of slowly pulsing tones over rhythmic pink noise keeps the decoder as busy as
music does and never falls silent, so a gap in the recording is a fault of the player.

The main track carries a quiet steady 3 kHz tone that the lead-in track lacks: finding it in the
recording shows that the incoming deck really plays during a cross-fade.
"""

import os
import subprocess

MARKER_HZ = 3000.0
# Part of every file name: a change to the signal below must not reuse files made before it.
SIGNAL_VERSION = 1

# (generator, effects) of each mono part, mixed into the signal.
_PARTS = [
    (["sine", "220"], ["tremolo", "2", "60", "gain", "-2"]),
    (["sine", "277.2"], ["tremolo", "3", "50", "gain", "-4"]),
    (["sine", "329.6"], ["tremolo", "0.5", "70", "gain", "-4"]),
    (["sine", "110"], ["tremolo", "1", "80", "gain", "-3"]),
    (["pinknoise"], ["tremolo", "4", "90", "gain", "-6"]),
    (["sine", "1760"], ["tremolo", "8", "95", "gain", "-16"]),
]
_MARKER = (["sine", str(MARKER_HZ)], ["gain", "-14"])


def _run(argv):
    result = subprocess.run(argv, capture_output=True, text=True, timeout=120)
    if result.returncode != 0:
        raise RuntimeError(f"{argv[0]} failed: {result.stderr.strip()[-500:]}")


def make_track(folder, name, seconds, marker):
    """Encodes one track and gives its path; a file already made under this name is reused."""
    mp3 = os.path.join(folder, f"{name}-v{SIGNAL_VERSION}.mp3")
    if os.path.exists(mp3):
        return mp3
    partial = mp3 + ".partial"
    parts = []
    for index, (generator, effects) in enumerate(_PARTS + ([_MARKER] if marker else [])):
        part = os.path.join(folder, f"{name}-part{index}.wav")
        _run(["sox", "-n", "-r", "44100", "-c", "1", "-b", "16", part,
              "synth", str(seconds), *generator, *effects])
        parts.append(part)
    wav = os.path.join(folder, f"{name}.wav")
    _run(["sox", "-m", *parts, "-c", "2", wav, "remix", "1", "1", "norm", "-3"])
    _run(["lame", "--quiet", "-b", "192", "--cbr", "-m", "j", "-q", "2", "--resample", "44.1",
          wav, partial])
    for path in parts + [wav]:
        os.remove(path)
    os.replace(partial, mp3)  # a run cut short leaves no half-made file to be taken later
    return mp3
