#pragma once

#include "AudioLibrary.h"
#include "Decoder.h"
#include "Resampler.h"

#include <memory>
#include <vector>

// A decoder's frames at another rate, read in pieces. Used by the deck's feeder and, for entries
// of another rate, inside a playlist chain. Not thread-safe: one user at a time.
class ResampledSource
{
public:
    ResampledSource(std::unique_ptr<Decoder> decoder, int outputRate);

    const Decoder &decoder() const { return *m_decoder; }

    // Starts over at source frame `frame`; reading stops at source frame `limit`.
    bool seek(int64_t frame, int64_t limit);
    // Up to `frames` stereo frames at the output rate; fewer only once the source has ended.
    int read(float *stereo, int frames);
    // The source frame reached: where the next source frame would be decoded from.
    int64_t sourcePosition() const { return m_position; }
    bool finished() const { return m_finished; }

private:
    bool refill();

    std::unique_ptr<Decoder> m_decoder;
    std::unique_ptr<Resampler> m_resampler; // none when the rates agree
    std::vector<float> m_input;
    std::vector<float> m_output;
    size_t m_inputFrames = 0;
    size_t m_inputUsed = 0;
    size_t m_outputFrames = 0;
    size_t m_outputUsed = 0;
    int m_inputChunk = 0;
    int64_t m_position = 0;
    int64_t m_limit = 0;
    bool m_sourceEnded = false;
    bool m_finished = false;
};

// Decoded samples can hold anything (a float WAV full of NaN): keep them finite and bounded so the
// resampler's filter and the mix stay sound.
void sanitizeSamples(float *samples, size_t count);
