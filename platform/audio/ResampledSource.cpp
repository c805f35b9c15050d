/*
 * Reads stereo frames from a decoder, cleans the samples and delivers them at the output rate. At
 * equal rates read() decodes straight into the caller's buffer; otherwise refill() passes decoded
 * pieces through the resampler into m_output, and read() copies from there. m_position and m_limit
 * count frames at the decoder's rate, and seek() sets both and drops whatever was buffered.
 */
#include "ResampledSource.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int kOutputChunk = 4096;
constexpr float kSampleBound = 4.0F;

} // namespace

// count is in samples, so callers pass twice the number of stereo frames. NaN and infinity become
// silence, because std::clamp would let a NaN through.
void sanitizeSamples(float *samples, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        const float value = samples[i];
        samples[i] = std::isfinite(value) ? std::clamp(value, -kSampleBound, kSampleBound) : 0.0F;
    }
}

ResampledSource::ResampledSource(std::unique_ptr<Decoder> decoder, int outputRate)
    : m_decoder(std::move(decoder))
{
    const int inputRate = m_decoder->sampleRate();
    if (inputRate != outputRate) {
        m_resampler = std::make_unique<Resampler>(inputRate, outputRate);
    }
    // About kOutputChunk output frames per decoded chunk, whatever the ratio.
    m_inputChunk = std::max(64,
        static_cast<int>(static_cast<int64_t>(kOutputChunk) * inputRate / std::max(outputRate, 1)));
    m_input.resize(static_cast<size_t>(m_inputChunk) * 2);
    m_output.resize(static_cast<size_t>(kOutputChunk + 1024) * 2 * (m_resampler ? 1 : 0));
    m_limit = m_decoder->lengthIsExact() ? m_decoder->length() : kMaxSourceFrames;
    // With an unusable resampler the source starts out finished, so read() delivers nothing.
    m_finished = m_resampler && !m_resampler->isValid();
}

bool ResampledSource::seek(int64_t frame, int64_t limit)
{
    m_position = frame;
    m_limit = limit;
    m_inputFrames = m_inputUsed = m_outputFrames = m_outputUsed = 0;
    m_sourceEnded = false;
    m_finished = false;
    if (m_resampler) {
        m_resampler->reset();
    }
    // After a failure both end flags are set, so read() returns 0 until a later seek succeeds.
    if (!m_decoder->seek(frame) || (m_resampler && !m_resampler->isValid())) {
        m_sourceEnded = m_finished = true;
        return false;
    }
    return true;
}

int ResampledSource::read(float *stereo, int frames)
{
    if (!m_resampler) {
        // With 100 frames left before the limit and 256 asked for, want is 100; the short result
        // then marks the source finished.
        const int want = static_cast<int>(std::clamp<int64_t>(m_limit - m_position, 0, frames));
        const int got = want > 0 && !m_finished ? m_decoder->read(stereo, want) : 0;
        sanitizeSamples(stereo, static_cast<size_t>(got) * 2);
        m_position += got;
        m_finished = m_finished || got < frames;
        return got;
    }
    int delivered = 0;
    while (delivered < frames) {
        if (m_outputUsed == m_outputFrames && !refill()) {
            break;
        }
        const size_t take
            = std::min(m_outputFrames - m_outputUsed, static_cast<size_t>(frames - delivered));
        std::memcpy(
            stereo + 2 * delivered, m_output.data() + 2 * m_outputUsed, take * 2 * sizeof(float));
        m_outputUsed += take;
        delivered += static_cast<int>(take);
    }
    return delivered;
}

// Converts the next piece into m_output; false once everything has come out.
bool ResampledSource::refill()
{
    m_outputFrames = m_outputUsed = 0;
    const size_t capacity = m_output.size() / 2;
    // The resampler may take input without giving output yet, so this goes on until frames come
    // out or the end is reached.
    while (m_outputFrames == 0 && !m_finished) {
        if (m_inputUsed == m_inputFrames && !m_sourceEnded) {
            const int want
                = static_cast<int>(std::clamp<int64_t>(m_limit - m_position, 0, m_inputChunk));
            const int got = want > 0 ? m_decoder->read(m_input.data(), want) : 0;
            sanitizeSamples(m_input.data(), static_cast<size_t>(got) * 2);
            m_position += got;
            m_inputFrames = static_cast<size_t>(got);
            m_inputUsed = 0;
            m_sourceEnded = got < want || want == 0;
        }
        if (m_inputUsed < m_inputFrames) {
            size_t consumed = 0;
            m_outputFrames = m_resampler->process(m_input.data() + 2 * m_inputUsed,
                m_inputFrames - m_inputUsed, consumed, m_output.data(), capacity);
            // A resampler that takes nothing would stall the deck: drop the piece instead.
            m_inputUsed
                = consumed > 0 || m_outputFrames > 0 ? m_inputUsed + consumed : m_inputFrames;
        } else if (m_sourceEnded) {
            // Draining is repeated on later calls until it yields nothing, so the resampler's tail
            // is not cut off.
            m_outputFrames = m_resampler->drain(m_output.data(), capacity);
            m_finished = m_outputFrames == 0;
        }
    }
    return m_outputFrames > 0;
}
