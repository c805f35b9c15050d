#pragma once

#include "AudioLibrary.h"

#include <cstddef>

struct soxr;

// Stereo float rate conversion through libsoxr at high quality. Its output is aligned to its
// input: output frame k stands for the input's time k / outputRate.
class Resampler
{
public:
    Resampler(int inputRate, int outputRate);
    ~Resampler();

    Resampler(const Resampler &) = delete;
    Resampler &operator=(const Resampler &) = delete;

    bool isValid() const { return m_soxr != nullptr; }

    // Converts what it can of `in`; `consumed` tells how many input frames it took.
    size_t process(const float *in, size_t inFrames, size_t &consumed, float *out, size_t capacity);
    // After the last input: gives the frames still held inside; 0 once drained.
    size_t drain(float *out, size_t capacity);
    // Ready for a fresh signal (after a seek).
    void reset();

private:
    soxr *m_soxr = nullptr;
};
