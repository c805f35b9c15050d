#pragma once

#include "DeckChannel.h"
#include "GainRamp.h"

#include <array>
#include <atomic>
#include <memory>

// Sums the decks and applies the master level: what the sound output plays.
class Mixer
{
public:
    static constexpr int kDecks = 2;

    explicit Mixer(int outputRate);

    int outputRate() const { return m_outputRate; }
    DeckChannel &channel(int index) { return *m_channels[static_cast<size_t>(index)]; }

    // The master level as a linear amplitude factor; ramps there over a few milliseconds from the
    // next buffer on. GUI thread.
    void setMasterLevel(float factor) { m_master.store(factor, std::memory_order_release); }

    // Fills `out` with `frames` interleaved stereo frames. Runs on the audio thread.
    void render(float *out, int frames);

    // Frames over which a new master level is reached.
    static constexpr int kMasterRampFrames = 256;

private:
    int m_outputRate;
    std::array<std::unique_ptr<DeckChannel>, kDecks> m_channels;
    std::atomic<float> m_master {1.0F};
    LinearRamp m_masterRamp {kMasterRampFrames};
};
