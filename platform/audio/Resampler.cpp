/*
 * Runs interleaved stereo floats through one soxr stream that is made once and cleared between
 * signals. Input goes through process until the source ends, then drain is called until it gives
 * 0. After that, reset must come before new input.
 */
#include "Resampler.h"

#include <soxr.h>

Resampler::Resampler(int inputRate, int outputRate)
{
    soxr_error_t error = nullptr;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    m_soxr = soxr_create(inputRate, outputRate, 2, &error, &io, &quality, &runtime);
    if (error) {
        soxr_delete(m_soxr);
        m_soxr = nullptr;
    }
}

Resampler::~Resampler()
{
    soxr_delete(m_soxr);
}

size_t Resampler::process(
    const float *in, size_t inFrames, size_t &consumed, float *out, size_t capacity)
{
    consumed = 0;
    size_t produced = 0;
    if (!m_soxr) {
        // Input counts as taken even when nothing can be converted, so a caller looping until its
        // input is used up still ends.
        consumed = inFrames;
        return 0;
    }
    if (soxr_process(m_soxr, in, inFrames, &consumed, out, capacity, &produced)) {
        consumed = inFrames;
        return 0;
    }
    return produced;
}

size_t Resampler::drain(float *out, size_t capacity)
{
    size_t produced = 0;
    // A null input tells soxr that the signal has ended, so it lets go of the frames its filter
    // held back.
    if (!m_soxr || soxr_process(m_soxr, nullptr, 0, nullptr, out, capacity, &produced)) {
        return 0;
    }
    return produced;
}

void Resampler::reset()
{
    if (m_soxr) {
        soxr_clear(m_soxr);
    }
}
