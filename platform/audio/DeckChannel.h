#pragma once

#include "AudioLibrary.h"
#include "DeckVolumeHandoff.h"
#include "LevelRamps.h"
#include "SpscRingBuffer.h"

#include <atomic>
#include <cstdint>

// One deck's place in the mix. The deck's feeder fills the ring buffer, the sound output drains
// it, ramps the deck's gain per sample and counts the frames played; the deck, on the GUI thread,
// tells it what to do through atomics and reads back where it is.
//
// What is played comes in segments: each load or seek starts one, numbered by an epoch. The GUI
// asks for an epoch, the feeder marks where in the ring that segment starts (and later where it
// ends), and the output drops whatever lies before the start of the epoch asked for, so stale
// sound is never heard and nobody waits for anybody.
//
// The output mixes ahead of the listener. Everything the mixing side remembers is one MixState,
// which the mixer saves at each of its blocks; when what is not yet heard must be mixed again, the
// state of the block the listener has not reached is put back and mixing goes on from there. The
// ring keeps every frame until the mixer releases it as heard.
class DeckChannel
{
public:
    explicit DeckChannel(int outputRate);

    // Where the mixing side stands. Audio thread only; copied whole to save and restore it.
    struct MixState
    {
        uint16_t epoch = 0; // the segment being played
        uint64_t framesPlayed = 0; // output frames of that segment mixed
        bool ended = false; // mixed to the end of its media
        uint64_t readIndex = 0; // where in the ring mixing goes on
        uint64_t volumeTaken = 0; // the handoff's word last taken
        DecibelRamp gain;
        int declick = 0; // 0 (silent) .. kDeclickFrames (full)
        // The end of the segment left behind, fading out under the new one.
        uint64_t fadeFrom = 0; // ring index
        int fadeLeft = 0; // frames, and the level in steps of 1 / kDeclickFrames
        float fadeGain = 0.0F;
    };

    // GUI thread (the feeder reads status() too).
    void setPlaying(bool playing) { m_playing.store(playing, std::memory_order_release); }
    bool playingRequested() const { return m_playing.load(std::memory_order_acquire); }
    void requestSegment(uint16_t epoch) { m_requested.store(epoch, std::memory_order_release); }
    uint16_t requestedSegment() const { return m_requested.load(std::memory_order_acquire); }
    // Hundredths of a decibel; DeckVolumeHandoff says how the sound gets there.
    void setVolume(int level, DeckVolumeHandoff::DeckIs deck) { m_volume.put(level, deck); }
    // The segment the mixing side has taken up; the feeder reads it too.
    uint16_t mixedEpoch() const { return m_mixedEpoch.load(std::memory_order_acquire); }

    // Feeder.
    SpscRingBuffer &ring() { return m_ring; }
    void publishSegment(uint16_t epoch, uint64_t startIndex);
    void publishEnd(uint16_t epoch, uint64_t endIndex);

    // Adopts the segment asked for once the feeder has started it. Runs on the audio thread.
    void sync();
    // Runs on the audio thread.
    const MixState &state() const { return m_state; }
    // Goes back to a state saved earlier, whose frames the ring still holds. Runs on the audio
    // thread.
    void restore(const MixState &state);
    // Hands the ring's room below `ringIndex` back to the feeder: that sound has been heard.
    // Runs on the audio thread.
    void releaseHeard(uint64_t ringIndex) { m_ring.release(ringIndex); }
    // Whether the segment asked for is under way, with `frames` frames of it queued or all of it.
    // Runs on the audio thread.
    bool segmentReady(int frames) const;
    // Whether mixing `frames` frames again from the block whose state was `from` finds all the
    // sound it needs: a segment asked for since has that much queued from its start, the segment
    // played there that much past where it stood (which a feeder held up on a busy machine may
    // not have delivered yet), or all of it. Runs on the audio thread.
    bool readyToMixAgain(const MixState &from, int frames) const;
    // How many of the next `limit` frames the segment asked for has queued from where mixing
    // stands: `limit` once all of it is queued, 0 while the feeder has not started it. Runs on
    // the audio thread.
    uint64_t framesQueued(uint64_t limit) const
    {
        return queuedFrom(m_state.epoch, m_ring.readIndex(), limit);
    }
    // Adds this deck's sound for the next `frames` frames to `out`. Runs on the audio thread.
    void mixInto(float *out, int frames);
    // Hand-driven feeding: whether `frames` frames of the requested segment are queued, or all of
    // it is. Runs on the audio thread.
    bool readyFor(int frames) const { return segmentReady(frames); }

    // Frames of the short fade that keeps a start or a stop from clicking.
    static constexpr int kDeclickFrames = 240;

private:
    uint64_t queuedFrom(uint16_t playedEpoch, uint64_t playedIndex, uint64_t limit) const;
    bool atEndOfSegment() const;
    void mixFrames(float *out, size_t offset, size_t frames, bool fadeIn);
    void mixFadingOut(float *out, int frames);

    SpscRingBuffer m_ring;

    std::atomic<bool> m_playing {false};
    std::atomic<uint16_t> m_requested {0};
    DeckVolumeHandoff m_volume {kInitialDeckVolume};
    std::atomic<uint64_t> m_segment {0}; // tagged: epoch, ring index where it starts
    std::atomic<uint64_t> m_end {0}; // tagged: epoch, ring index where it ends
    std::atomic<uint16_t> m_mixedEpoch {0};

    MixState m_state; // audio thread only
};
