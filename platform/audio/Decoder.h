#pragma once

#include "AudioLibrary.h"

#include <cstdint>
#include <functional>
#include <memory>

class MediaLength;

// A source of stereo float frames at its own rate: one audio file, or a chain of them.
// Opened on the GUI thread, then handed to the deck's feeder, which alone uses it from then on.
class Decoder
{
public:
    virtual ~Decoder() = default;

    virtual int sampleRate() const = 0;
    // The length in frames, as far as the file can tell before it is played: exact, unless
    // lengthIsExact() says it is still a first estimate.
    virtual int64_t length() const = 0;
    virtual bool lengthIsExact() const { return true; }
    // Where the length is learnt in the background: the figure the work publishes to, shared
    // with whoever needs it, and the work itself, to run once on a worker thread (never the
    // audio thread). Nothing for a length that is exact from the start.
    virtual std::shared_ptr<MediaLength> sharedLength() const { return nullptr; }
    virtual std::function<void()> takeLengthWork() { return {}; }
    // Writes up to `frames` interleaved stereo frames; fewer only at the end of what can be
    // decoded.
    virtual int read(float *stereo, int frames) = 0;
    // Moves to `frame` (sample-exact); false when the source cannot get there.
    virtual bool seek(int64_t frame) = 0;
};

// The rates a deck accepts from a file; anything outside is taken for a broken header.
inline constexpr int kMinSourceRate = 1000;
inline constexpr int kMaxSourceRate = 768000;
// The longest media a deck takes, in frames: it counts what it plays in 47 bits at its output
// rate, which may be kMaxSourceRate / kMinSourceRate times the source's. No real file comes near
// (44 days at 48 kHz); a longer length is a broken header's.
inline constexpr int64_t kMaxSourceFrames = (int64_t {1} << 47) / (kMaxSourceRate / kMinSourceRate);
