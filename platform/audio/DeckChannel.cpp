#include "DeckChannel.h"

#include "../Deck.h"
#include "FrameMath.h"

#include <algorithm>
#include <cmath>

namespace {

// About 1.5 s at 44.1 kHz, of which the feeder fills half.
constexpr size_t kRingFrames = 65536;
constexpr uint64_t kEndedFlag = uint64_t {1} << 47;

uint64_t packVolume(int latest, int atOnce, uint16_t atOnceCount)
{
    return (static_cast<uint64_t>(-latest) << 32) | (static_cast<uint64_t>(-atOnce) << 16)
        | atOnceCount;
}

} // namespace

// Runs on the audio thread.
double DeckChannel::gainFor(int level)
{
    return std::pow(10.0, std::clamp(level, kMinLevel, kMaxLevel) / 2000.0);
}

DeckChannel::DeckChannel(int outputRate)
    : m_ring(kRingFrames)
    , m_volume(packVolume(kInitialDeckVolume, kInitialDeckVolume, 0))
    , m_latestLevel(kInitialDeckVolume)
    , m_atOnceLevel(kInitialDeckVolume)
    , m_volumeSeen(m_volume.load())
    , m_gain(outputRate, gainFor(kInitialDeckVolume))
{ }

void DeckChannel::setVolume(int level, bool atOnce)
{
    m_latestLevel = std::clamp(level, kMinLevel, kMaxLevel);
    if (atOnce) {
        m_atOnceLevel = m_latestLevel;
        ++m_atOnceCount;
    }
    m_volume.store(
        packVolume(m_latestLevel, m_atOnceLevel, m_atOnceCount), std::memory_order_release);
}

DeckChannel::Status DeckChannel::status() const
{
    const uint64_t tagged = m_status.load(std::memory_order_acquire);
    const uint64_t value = frame_math::valueOf(tagged);
    return {frame_math::epochOf(tagged), (value & kEndedFlag) != 0, value & (kEndedFlag - 1)};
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
void DeckChannel::publishStatus()
{
    m_status.store(frame_math::tag(m_epoch, m_framesPlayed | (m_ended ? kEndedFlag : 0)),
        std::memory_order_release);
}

// Runs on the audio thread.
void DeckChannel::sync()
{
    const uint16_t requested = m_requested.load(std::memory_order_acquire);
    if (requested == m_epoch) {
        return;
    }
    // The write index first: if it already covers sound of the new segment, the segment's start
    // is visible too, so nothing of the new segment is ever dropped.
    const uint64_t written = m_ring.writeIndex();
    const uint64_t segment = m_segment.load(std::memory_order_acquire);
    if (frame_math::epochOf(segment) != requested) {
        m_ring.skipTo(written); // all stale; frees room for the feeder
        return;
    }
    m_ring.skipTo(frame_math::valueOf(segment));
    m_epoch = requested;
    m_framesPlayed = 0;
    m_ended = false;
    m_declick = 0;
    publishStatus();
}

// Runs on the audio thread.
bool DeckChannel::atEndOfSegment() const
{
    const uint64_t end = m_end.load(std::memory_order_acquire);
    return frame_math::epochOf(end) == m_epoch && frame_math::valueOf(end) == m_ring.readIndex();
}

// Runs on the audio thread.
bool DeckChannel::readyFor(int frames) const
{
    if (m_requested.load(std::memory_order_acquire) != m_epoch) {
        return false;
    }
    const uint64_t end = m_end.load(std::memory_order_acquire);
    return m_ring.availableFrames() >= static_cast<size_t>(frames)
        || frame_math::epochOf(end) == m_epoch;
}

// Runs on the audio thread.
void DeckChannel::applyVolume(bool sounding)
{
    const uint64_t word = m_volume.load(std::memory_order_acquire);
    if (word == m_volumeSeen) {
        if (!sounding && m_gain.gliding()) {
            m_gain.finish();
        }
        return;
    }
    m_volumeSeen = word;
    const int latest = -static_cast<int>(word >> 32);
    const int atOnce = -static_cast<int>((word >> 16) & 0xFFFF);
    const auto atOnceCount = static_cast<uint16_t>(word & 0xFFFF);
    if (atOnceCount != m_atOnceSeen) {
        m_atOnceSeen = atOnceCount;
        // At once, unless this deck is still being heard (a fade-out, or a stop and a start that
        // came together): then it glides, and a fade-out takes it fully as it ends.
        if (m_declick > 0) {
            m_gain.glideTo(gainFor(atOnce));
        } else {
            m_gain.jumpTo(gainFor(atOnce));
        }
    }
    const double target = gainFor(latest);
    if (target != m_gain.target()) {
        if (sounding) {
            m_gain.glideTo(target);
        } else {
            m_gain.jumpTo(target);
        }
    }
}

// Runs on the audio thread.
void DeckChannel::mixFrames(float *out, size_t offset, size_t frames, bool fadeIn)
{
    constexpr float kDeclickStep = 1.0F / kDeclickFrames;
    m_ring.visit(offset, frames, [&](const float *in, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            const auto gain = static_cast<float>(fadeIn ? m_gain.next() : m_gain.current())
                * (static_cast<float>(m_declick) * kDeclickStep);
            out[0] += in[2 * i] * gain;
            out[1] += in[2 * i + 1] * gain;
            out += 2;
            if (fadeIn) {
                m_declick = std::min(m_declick + 1, kDeclickFrames);
            } else {
                m_declick = std::max(m_declick - 1, 0);
            }
        }
    });
}

// Runs on the audio thread.
void DeckChannel::mixInto(float *out, int frames)
{
    sync();
    const bool playing = m_playing.load(std::memory_order_acquire) && !m_ended;
    // A stopping deck keeps its level through its short fade-out and takes its target after it.
    applyVolume(playing || m_declick > 0);
    if (m_requested.load(std::memory_order_acquire) != m_epoch) {
        return; // waiting for the feeder to start the segment asked for
    }
    const size_t wanted = static_cast<size_t>(frames);
    if (playing) {
        const size_t count = std::min(wanted, m_ring.availableFrames());
        mixFrames(out, 0, count, true);
        m_ring.consume(count);
        m_framesPlayed += count;
        if (atEndOfSegment()) {
            m_ended = true;
            m_declick = 0;
            m_gain.finish();
        } else if (count < wanted) {
            m_declick = 0; // the feeder fell behind: come back in softly
        }
        publishStatus();
    } else if (m_declick > 0) {
        // Stopping: fade out over sound that stays queued, so a later Play resumes right here.
        const size_t count
            = std::min({wanted, m_ring.availableFrames(), static_cast<size_t>(m_declick)});
        mixFrames(out, 0, count, false);
        if (count < wanted) {
            m_declick = 0;
        }
        if (m_declick == 0) {
            m_gain.finish();
        }
    }
}
