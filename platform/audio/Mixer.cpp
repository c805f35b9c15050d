#include "Mixer.h"

#include <algorithm>

Mixer::Mixer(int outputRate)
    : m_outputRate(outputRate)
{
    for (auto &channel : m_channels) {
        channel = std::make_unique<DeckChannel>(outputRate);
    }
}

// Runs on the audio thread.
void Mixer::render(float *out, int frames)
{
    if (frames <= 0) {
        return;
    }
    std::fill(out, out + 2 * static_cast<size_t>(frames), 0.0F);
    for (auto &channel : m_channels) {
        channel->mixInto(out, frames);
    }
    const float master = m_master.load(std::memory_order_acquire);
    if (master != m_masterRamp.target()) {
        m_masterRamp.moveTo(master);
    }
    for (int i = 0; i < frames; ++i) {
        const float gain = m_masterRamp.next();
        out[2 * i] *= gain;
        out[2 * i + 1] *= gain;
    }
}
