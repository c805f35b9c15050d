#pragma once

#include "AudioLibrary.h"
#include "DeckChannel.h"
#include "LevelRamps.h"
#include "ListenerClock.h"
#include "MixHistory.h"

#include <array>
#include <atomic>
#include <memory>

// Sums the decks and applies the master level: what the sound output plays.
//
// The output mixes ahead of the listener, block by block, and remembers where every block began
// (MixHistory). When what is not yet heard must change at once (a Stop, a seek, the master
// level), the output takes the mixer back to the first block the listener has not reached and
// mixes again from there; the decks keep their sound until the listener has heard it.
class Mixer
{
public:
    static constexpr int kDecks = 2;

    explicit Mixer(int outputRate);

    int outputRate() const { return m_outputRate; }
    DeckChannel &channel(int index) { return *m_channels[static_cast<size_t>(index)]; }

    // The master level as a linear amplitude factor; ramps there over a few milliseconds from the
    // next block mixed on. GUI thread.
    void setMasterLevel(float factor) { m_master.store(factor, std::memory_order_release); }

    // Fills `out` with the next `frames` interleaved stereo frames. Runs on the audio thread.
    void render(float *out, int frames);
    // Output frames mixed so far: where the next render() goes on. Any thread.
    uint64_t mixedFrames() const { return m_history.mixedFrames(); }
    // The first frame at or after `frame` that mixing can go back to, or mixedFrames() when there
    // is none. Runs on the audio thread.
    uint64_t rewindPoint(uint64_t frame) const;
    // Goes back to a frame rewindPoint() gave: render() mixes again from there. Runs on the audio
    // thread.
    void rewindTo(uint64_t frame);
    // Every deck asked to play has the sound it needs to mix `frames` frames again from the
    // rewind point `from`. Runs on the audio thread.
    bool readyToMix(uint64_t from, int frames) const;
    // How many of the next `frames` frames mixed would find the sound of every deck asked to
    // play: `frames` unless a feeder is behind. Runs on the audio thread.
    uint64_t framesReady(uint64_t frames) const;
    // The listener hears `frame` now: the decks may drop what lies before it. Runs on the audio
    // thread.
    void heard(uint64_t frame, bool running);

    // GUI thread: the frame the listener hears, and where deck `index` is at it.
    uint64_t heardFrame() const { return m_listener.heardNow(mixedFrames()); }
    MixHistory::DeckAt heardDeck(int index) const { return m_history.deckAt(index, heardFrame()); }

    // Frames over which a new master level is reached.
    static constexpr int kMasterRampFrames = 256;
    // Frames of one block: the steps at which mixing can go back, so a change waits for the next
    // block boundary, 1.5 ms on average at 44.1 kHz.
    static constexpr int kBlockFrames = 128;

private:
    void renderBlock(float *out, int frames);

    int m_outputRate;
    std::array<std::unique_ptr<DeckChannel>, kDecks> m_channels;
    std::atomic<float> m_master {1.0F};
    LinearRamp m_masterRamp {kMasterRampFrames};
    MixHistory m_history;
    ListenerClock m_listener;
};
