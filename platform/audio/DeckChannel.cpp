#include "DeckChannel.h"

#include "../Deck.h"
#include "FrameMath.h"

#include <algorithm>

namespace {

// About 3 s at 44.1 kHz, of which the feeder fills half: what the output has queued at the sound
// server stays in the ring until it is heard, and the rest is the feeder's lead.
constexpr size_t kRingFrames = 131072;

} // namespace

DeckChannel::DeckChannel(int outputRate)
    : m_ring(kRingFrames)
{
    m_state.volumeTaken = m_volume.word();
    m_state.gain = DecibelRamp(outputRate, DeckVolumeHandoff::gainFor(kInitialDeckVolume));
}

void DeckChannel::publishSegment(uint16_t epoch, uint64_t startIndex)
{
    m_segment.store(frame_math::tag(epoch, startIndex), std::memory_order_release);
}

void DeckChannel::publishEnd(uint16_t epoch, uint64_t endIndex)
{
    m_end.store(frame_math::tag(epoch, endIndex), std::memory_order_release);
}

// Runs on the audio thread.
void DeckChannel::restore(const MixState &state)
{
    m_state = state;
    m_ring.rewindTo(state.readIndex);
    m_mixedEpoch.store(m_state.epoch, std::memory_order_release);
}

// Runs on the audio thread.
void DeckChannel::sync()
{
    const uint16_t requested = m_requested.load(std::memory_order_acquire);
    if (requested == m_state.epoch) {
        m_state.readIndex = m_ring.readIndex();
        return;
    }
    // The write index first: if it already covers sound of the new segment, the segment's start
    // is visible too, so nothing of the new segment is ever dropped.
    const uint64_t written = m_ring.writeIndex();
    const uint64_t segment = m_segment.load(std::memory_order_acquire);
    const bool published = frame_math::epochOf(segment) == requested;
    // A deck still heard never stops in the middle of a wave: until the new segment is there it
    // fades out over its old sound, and then the old sound fades out under the new one's fade-in.
    if (m_state.declick > 0 && m_ring.availableFrames() > 0) {
        if (!published) {
            m_state.readIndex = m_ring.readIndex();
            return;
        }
        const uint64_t oldEnd = std::min(frame_math::valueOf(segment), written);
        m_state.fadeFrom = m_ring.readIndex();
        m_state.fadeLeft = static_cast<int>(std::min<uint64_t>(
            static_cast<uint64_t>(m_state.declick), oldEnd - std::min(oldEnd, m_state.fadeFrom)));
        m_state.fadeGain = static_cast<float>(m_state.gain.current());
    } else {
        m_state.fadeLeft = 0;
    }
    // Epochs asked for only ever go up, so what lies before the segment asked for is never mixed
    // again, not even after going back to an earlier block: its room goes back to the feeder at
    // once, for the new segment.
    if (!published) {
        m_ring.skipTo(written); // all stale
        m_ring.release(m_ring.readIndex());
        m_state.readIndex = m_ring.readIndex();
        return;
    }
    m_ring.skipTo(frame_math::valueOf(segment));
    m_ring.release(m_state.fadeLeft > 0 ? m_state.fadeFrom : m_ring.readIndex());
    m_state.readIndex = m_ring.readIndex();
    m_state.epoch = requested;
    m_state.framesPlayed = 0;
    m_state.ended = false;
    m_state.declick = 0;
    m_mixedEpoch.store(requested, std::memory_order_release);
}

// Runs on the audio thread.
bool DeckChannel::atEndOfSegment() const
{
    const uint64_t end = m_end.load(std::memory_order_acquire);
    return frame_math::epochOf(end) == m_state.epoch
        && frame_math::valueOf(end) == m_ring.readIndex();
}

// How many of `limit` frames the segment asked for holds from where it is read: past
// `playedIndex` when it is the segment `playedEpoch` names, else from its start; `limit` once all
// of it is queued, 0 while it is not yet published. Runs on the audio thread.
uint64_t DeckChannel::queuedFrom(uint16_t playedEpoch, uint64_t playedIndex, uint64_t limit) const
{
    const uint16_t requested = m_requested.load(std::memory_order_acquire);
    const uint64_t segment = m_segment.load(std::memory_order_acquire);
    if (frame_math::epochOf(segment) != requested) {
        return 0;
    }
    const uint64_t from = requested == playedEpoch ? playedIndex : frame_math::valueOf(segment);
    // The write index before the end: an end published covers everything written before it.
    const uint64_t written = m_ring.writeIndex();
    const uint64_t end = m_end.load(std::memory_order_acquire);
    if (frame_math::epochOf(end) == requested) {
        return limit;
    }
    return std::min(limit, written - std::min(written, from));
}

// Runs on the audio thread.
bool DeckChannel::segmentReady(int frames) const
{
    const auto wanted = static_cast<uint64_t>(std::max(frames, 0));
    return queuedFrom(m_state.epoch, m_ring.readIndex(), wanted) >= wanted;
}

// Runs on the audio thread.
bool DeckChannel::readyToMixAgain(const MixState &from, int frames) const
{
    const auto wanted = static_cast<uint64_t>(std::max(frames, 0));
    return queuedFrom(from.epoch, from.readIndex, wanted) >= wanted;
}

// Runs on the audio thread.
void DeckChannel::mixFrames(float *out, size_t offset, size_t frames, bool fadeIn)
{
    constexpr float kDeclickStep = 1.0F / kDeclickFrames;
    DecibelRamp &ramp = m_state.gain;
    int &declick = m_state.declick;
    m_ring.visit(offset, frames, [&](const float *in, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            const auto gain = static_cast<float>(fadeIn ? ramp.next() : ramp.current())
                * (static_cast<float>(declick) * kDeclickStep);
            out[0] += in[2 * i] * gain;
            out[1] += in[2 * i + 1] * gain;
            out += 2;
            if (fadeIn) {
                declick = std::min(declick + 1, kDeclickFrames);
            } else {
                declick = std::max(declick - 1, 0);
            }
        }
    });
}

// The end of the segment left behind, under the new one's start. Runs on the audio thread.
void DeckChannel::mixFadingOut(float *out, int frames)
{
    constexpr float kDeclickStep = 1.0F / kDeclickFrames;
    MixState &state = m_state;
    const auto count = static_cast<size_t>(std::min(frames, state.fadeLeft));
    // Behind the read index: the offset wraps round, as the ring's indices do.
    m_ring.visit(static_cast<size_t>(state.fadeFrom - m_ring.readIndex()), count,
        [&](const float *in, size_t pieceFrames) {
            for (size_t i = 0; i < pieceFrames; ++i) {
                const float gain
                    = state.fadeGain * (static_cast<float>(state.fadeLeft) * kDeclickStep);
                out[0] += in[2 * i] * gain;
                out[1] += in[2 * i + 1] * gain;
                out += 2;
                --state.fadeLeft;
            }
        });
    state.fadeFrom += count;
}

// Runs on the audio thread.
void DeckChannel::mixInto(float *out, int frames)
{
    sync();
    MixState &state = m_state;
    const bool current = m_requested.load(std::memory_order_acquire) == state.epoch;
    const bool playing = current && m_playing.load(std::memory_order_acquire) && !state.ended;
    // A stopping deck keeps its level through its short fade-out and takes its target after it.
    m_volume.take(state.gain, state.volumeTaken, playing, state.declick > 0);
    if (state.fadeLeft > 0) {
        mixFadingOut(out, frames);
    }
    if (!current && state.declick == 0) {
        return; // waiting for the feeder to start the segment asked for
    }
    const size_t wanted = static_cast<size_t>(frames);
    if (playing) {
        const size_t count = std::min(wanted, m_ring.availableFrames());
        mixFrames(out, 0, count, true);
        m_ring.advance(count);
        state.readIndex = m_ring.readIndex();
        state.framesPlayed += count;
        if (atEndOfSegment()) {
            state.ended = true;
            state.declick = 0;
            DeckVolumeHandoff::fallSilent(state.gain);
        } else if (count < wanted) {
            state.declick = 0; // the feeder fell behind: come back in softly
        }
    } else if (state.declick > 0) {
        // Stopping, or leaving for a new segment: fade out over sound that stays queued, so a
        // later Play resumes right here.
        const size_t count
            = std::min({wanted, m_ring.availableFrames(), static_cast<size_t>(state.declick)});
        mixFrames(out, 0, count, false);
        if (count < wanted) {
            state.declick = 0;
        }
        if (state.declick == 0) {
            DeckVolumeHandoff::fallSilent(state.gain);
        }
    }
}
