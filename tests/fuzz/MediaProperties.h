#pragma once

#include <QByteArrayView>
#include <optional>
#include <string>

// Checks what a deck relies on from the media it opens, on one input of arbitrary bytes written to
// a file. The file either opens as nothing, every time, or as a decoder at a rate the deck takes,
// with a length above 0 that the deck's frame counters can hold, the same on a second open. Read
// whole in chunks of changing size, it never gives more frames than asked nor, in all, more than
// its length; once a read comes up short, the media has ended and gives nothing more. It can
// start over at its first frame, and a chain of seeks (which a broken file may refuse, and so end
// there) lands each where a plain read was: on the same sound for a valid file, and for a broken
// one too unless its decoder keeps state across a seek (libmpg123's bit reservoir, libsndfile's
// ADPCM block buffer), where only the count holds. The decoder itself may give any float a file
// holds (a float WAV full of NaN): what reaches the mixer goes through ResampledSource, which is
// checked too, at the deck's rate: every sample finite and within sanitizeSamples' bound (with a
// filter's overshoot when resampled), and as many frames as the decoder gave, converted to the
// deck's rate. Returns the first property broken, in words.
enum class MediaInput { Any, Valid };
std::optional<std::string> brokenMediaProperty(
    QByteArrayView input, MediaInput kind = MediaInput::Any);
