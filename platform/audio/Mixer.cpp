/*
 * Mixes in blocks, recording the decks and the master ramp before each, so that mixing can resume
 * from a block start still kept. To change sound not yet heard, a caller takes a frame from
 * rewindPoint(), can ask readyToMix() about it, and hands it to rewindTo() before the next
 * render(). heard() tells the decks which sound such a return no longer needs.
 */
#include "Mixer.h"

#include <algorithm>

namespace {

// Blocks kept: about three seconds at 44.1 kHz, six times what the output keeps queued.
constexpr size_t kHistoryBlocks = 1024;

} // namespace

Mixer::Mixer(int outputRate)
    : m_outputRate(outputRate)
    , m_history(kHistoryBlocks)
    , m_listener(outputRate)
{
    for (auto &channel : m_channels) {
        channel = std::make_unique<DeckChannel>(outputRate);
    }
}

// Runs on the audio thread.
void Mixer::render(float *out, int frames)
{
    // A request for 300 frames becomes blocks of 128, 128 and 44, so block starts need not be
    // multiples of kBlockFrames.
    for (int done = 0; done < frames;) {
        const int block = std::min(frames - done, kBlockFrames);
        renderBlock(out + 2 * static_cast<size_t>(done), block);
        done += block;
    }
}

// Runs on the audio thread.
void Mixer::renderBlock(float *out, int frames)
{
    MixHistory::Snapshot snapshot;
    snapshot.start = m_history.mixedFrames();
    for (size_t i = 0; i < kDecks; ++i) {
        m_channels[i]->sync();
        snapshot.decks[i] = m_channels[i]->state();
    }
    // Copied before a new level is taken up below: after a rewind the ramp has its old target
    // again, and the comparison with m_master starts the move afresh from the rewound block.
    snapshot.master = m_masterRamp;
    m_history.begin(snapshot);

    std::fill(out, out + 2 * static_cast<size_t>(frames), 0.0F);
    for (auto &channel : m_channels) {
        channel->mixInto(out, frames);
    }
    const float master = m_master.load(std::memory_order_acquire);
    // Only a changed target starts a move, so a ramp under way carries on across blocks.
    if (master != m_masterRamp.target()) {
        m_masterRamp.moveTo(master);
    }
    for (int i = 0; i < frames; ++i) {
        const float gain = m_masterRamp.next();
        out[2 * i] *= gain;
        out[2 * i + 1] *= gain;
    }
    m_history.end(frames, {&m_channels[0]->state(), &m_channels[1]->state()});
}

// Runs on the audio thread.
uint64_t Mixer::rewindPoint(uint64_t frame) const
{
    const MixHistory::Snapshot *snapshot = m_history.firstFrom(frame);
    return snapshot ? snapshot->start : m_history.mixedFrames();
}

// Runs on the audio thread.
void Mixer::rewindTo(uint64_t frame)
{
    const MixHistory::Snapshot *snapshot = m_history.firstFrom(frame);
    // mixedFrames(), which rewindPoint() gives when no block qualifies, ends here too: there is
    // nothing to undo.
    if (!snapshot || snapshot->start != frame) {
        return;
    }
    for (size_t i = 0; i < kDecks; ++i) {
        m_channels[i]->restore(snapshot->decks[i]);
    }
    m_masterRamp = snapshot->master;
    m_history.truncateAt(frame);
}

// Runs on the audio thread.
bool Mixer::readyToMix(uint64_t from, int frames) const
{
    const MixHistory::Snapshot *snapshot = m_history.firstFrom(from);
    for (size_t i = 0; i < kDecks; ++i) {
        const DeckChannel &channel = *m_channels[i];
        if (!channel.playingRequested()) {
            continue;
        }
        // With a snapshot the deck is asked about its position back then; without one, mixing
        // simply goes on from where the deck is now.
        const bool ready = snapshot ? channel.readyToMixAgain(snapshot->decks[i], frames)
                                    : channel.segmentReady(frames);
        if (!ready) {
            return false;
        }
    }
    return true;
}

// Runs on the audio thread.
uint64_t Mixer::framesReady(uint64_t frames) const
{
    uint64_t ready = frames;
    for (const auto &channel : m_channels) {
        if (channel->playingRequested()) {
            // Each playing deck is asked about the figure left by the one before; with none
            // playing, `frames` comes back unchanged.
            ready = channel->framesQueued(ready);
        }
    }
    return ready;
}

// Runs on the audio thread.
void Mixer::heard(uint64_t frame, bool running)
{
    m_listener.publish(frame, running);
    const MixHistory::Snapshot *snapshot = m_history.holding(frame);
    if (!snapshot) {
        return;
    }
    // Released only up to the start of the block being heard: at frame 300 in a block starting at
    // 256, the decks let go of what precedes 256, while a rewind from there lands on a later
    // block.
    for (size_t i = 0; i < kDecks; ++i) {
        m_channels[i]->releaseHeard(snapshot->decks[i].readIndex);
    }
}
