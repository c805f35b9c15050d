#pragma once

#include <QByteArrayView>
#include <optional>
#include <string>

// Checks what a deck relies on from the media it opens, on one input of arbitrary bytes written to
// a file. The file either opens as nothing, every time, or as a decoder at a rate the deck takes,
// with a length above 0 that the deck's frame counters can hold, the same on a second open. Read
// whole in chunks of changing size, it never gives more frames than asked nor, in all, more than
// its length; once a read comes up short, the media has ended and gives nothing more. It can
// start over at its first frame, and a chain of seeks lands each on the sound a plain read gave
// there (to the bit, or near it for libmpg123, which keeps state across a seek). The
// decoder itself may give any float a file holds (a float WAV full of NaN): what reaches the mixer
// goes through ResampledSource, which is checked too, at the deck's rate: every sample finite and
// within sanitizeSamples' bound (with a filter's overshoot when resampled), and as many frames as
// the decoder gave, converted to the deck's rate. Returns the first property broken, in words.
std::optional<std::string> brokenMediaProperty(QByteArrayView input);
