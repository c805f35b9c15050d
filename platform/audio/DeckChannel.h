#pragma once

#include "GainRamp.h"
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
class DeckChannel
{
public:
    explicit DeckChannel(int outputRate);

    // The sound output's own view of the deck, published for the GUI thread.
    struct Status
    {
        uint16_t epoch = 0; // the segment being played
        bool ended = false; // played to the end of its media
        uint64_t framesPlayed = 0; // output frames of that segment handed to the device
    };

    // GUI thread (the feeder reads status() too).
    void setPlaying(bool playing) { m_playing.store(playing, std::memory_order_release); }
    bool playingRequested() const { return m_playing.load(std::memory_order_acquire); }
    void requestSegment(uint16_t epoch) { m_requested.store(epoch, std::memory_order_release); }
    uint16_t requestedSegment() const { return m_requested.load(std::memory_order_acquire); }
    // Hundredths of a decibel. A playing deck glides there over one second from the level it has
    // reached; `atOnce` (the deck is stopped) takes the level at once, even when a later level
    // follows before the output has seen this one.
    void setVolume(int level, bool atOnce);
    Status status() const;

    // Feeder.
    SpscRingBuffer &ring() { return m_ring; }
    void publishSegment(uint16_t epoch, uint64_t startIndex);
    void publishEnd(uint16_t epoch, uint64_t endIndex);

    // Adopts the segment asked for once the feeder has started it. Runs on the audio thread.
    void sync();
    // Adds this deck's sound for the next `frames` frames to `out`. Runs on the audio thread.
    void mixInto(float *out, int frames);
    // Hand-driven feeding: whether `frames` frames of the requested segment are queued, or all of
    // it is. Runs on the audio thread.
    bool readyFor(int frames) const;

    // A deck's level in hundredths of a decibel as a gain: 10^(level / 2000).
    static double gainFor(int level);
    // The levels a deck takes; anything else is held to this range.
    static constexpr int kMinLevel = -10000;
    static constexpr int kMaxLevel = 0;
    // Frames of the short fade that keeps a start or a stop from clicking.
    static constexpr int kDeclickFrames = 240;

private:
    void applyVolume(bool sounding);
    bool atEndOfSegment() const;
    void mixFrames(float *out, size_t offset, size_t frames, bool fadeIn);
    void publishStatus();

    SpscRingBuffer m_ring;

    std::atomic<bool> m_playing {false};
    std::atomic<uint16_t> m_requested {0};
    // The latest level, the latest level to take at once and a count of those, in one word.
    std::atomic<uint64_t> m_volume;
    // GUI thread only: what m_volume was made from.
    int m_latestLevel;
    int m_atOnceLevel;
    uint16_t m_atOnceCount = 0;
    std::atomic<uint64_t> m_segment {0}; // tagged: epoch, ring index where it starts
    std::atomic<uint64_t> m_end {0}; // tagged: epoch, ring index where it ends
    std::atomic<uint64_t> m_status {0}; // tagged: epoch, ended flag and frames played

    // Audio thread only.
    uint16_t m_epoch = 0;
    uint64_t m_framesPlayed = 0;
    bool m_ended = false;
    uint64_t m_volumeSeen;
    uint16_t m_atOnceSeen = 0;
    DecibelRamp m_gain;
    int m_declick = 0; // 0 (silent) .. kDeclickFrames (full)
};
