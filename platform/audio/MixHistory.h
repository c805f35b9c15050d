#pragma once

#include "AudioLibrary.h"
#include "DeckChannel.h"
#include "LevelRamps.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

// Where each deck stood at the start of each of the mixer's recent blocks, so that the GUI can ask
// where a deck is at the frame the listener hears, and the mixer can go back to a block the
// listener has not reached and mix again from there.
//
// Blocks are numbered from 0 and cover the output's frames back to back. The audio thread writes
// them; the GUI thread reads the deck positions through a sequence count per block, never waiting.
class MixHistory
{
public:
    static constexpr int kDecks = 2;

    // What the GUI learns of one deck at one output frame.
    struct DeckAt
    {
        uint16_t epoch = 0; // the segment being played
        bool ended = false; // played to the end of its media
        uint64_t framesPlayed = 0; // output frames of that segment played
    };

    // Everything the mixer needs to mix on from the start of a block. Audio thread only.
    struct Snapshot
    {
        uint64_t start = 0; // output frame
        std::array<DeckChannel::MixState, kDecks> decks;
        LinearRamp master {0};
    };

    explicit MixHistory(size_t blocks);

    // Runs on the audio thread: a block starts at the snapshot's frame...
    void begin(const Snapshot &snapshot);
    // ...and has been mixed: `frames` frames, leaving the decks in these states.
    void end(int frames, const std::array<const DeckChannel::MixState *, kDecks> &after);

    // Runs on the audio thread. The snapshot of the first block that starts at or after `frame`,
    // or nullptr when none is kept.
    const Snapshot *firstFrom(uint64_t frame) const;
    // Forgets the blocks from the one starting at `start` on. Runs on the audio thread.
    void truncateAt(uint64_t start);
    // The snapshot of the block that holds `frame`, or of the oldest block kept when `frame` lies
    // before it; nullptr when nothing was mixed. Runs on the audio thread.
    const Snapshot *holding(uint64_t frame) const;

    // Where deck `deck` is at output frame `frame`; past the last block mixed, where it is at its
    // end. GUI thread.
    DeckAt deckAt(int deck, uint64_t frame) const;
    // Output frames mixed so far. Any thread.
    uint64_t mixedFrames() const { return m_mixed.load(std::memory_order_acquire); }

private:
    struct Published
    {
        std::atomic<uint64_t> sequence {0}; // odd while being written
        std::atomic<uint64_t> start {0};
        std::atomic<uint64_t> frames {0};
        // Per deck: tag(epoch, frames played at the start) and frames played at the end, with
        // the ended flag.
        std::array<std::atomic<uint64_t>, kDecks> begin {};
        std::array<std::atomic<uint64_t>, kDecks> end {};
    };
    struct Copy
    {
        uint64_t start = 0;
        uint64_t frames = 0;
        std::array<uint64_t, kDecks> begin {};
        std::array<uint64_t, kDecks> end {};
    };

    size_t slot(uint64_t block) const { return static_cast<size_t>(block % m_snapshots.size()); }
    bool read(uint64_t block, Copy &copy) const;
    static DeckAt deckWithin(const Copy &copy, int deck, uint64_t frame);

    std::vector<Snapshot> m_snapshots; // audio thread only
    std::vector<Published> m_published;
    std::atomic<uint64_t> m_blocks {0}; // blocks written in full
    std::atomic<uint64_t> m_mixed {0};
    uint64_t m_oldest = 0; // audio thread only: the oldest block kept
};
