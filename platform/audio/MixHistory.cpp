/*
 * Keeps a ring of recent blocks in two forms under one slot number: full snapshots the audio
 * thread can restore, and atomic copies from which the GUI thread works out a deck's position. A
 * block goes through begin() and then end(), and is counted only in the latter. truncateAt()
 * lowers the count, so the same block numbers are written again. A reader compares the slot's
 * sequence before and after copying and passes over a block where they differ.
 */
#include "MixHistory.h"

#include "FrameMath.h"

#include <algorithm>

namespace {

constexpr uint64_t kEndedFlag = uint64_t {1} << 63;

} // namespace

// At least two slots, because deckAt() leaves one out and would otherwise have no block to read.
MixHistory::MixHistory(size_t blocks)
    : m_snapshots(std::max<size_t>(blocks, 2))
    , m_published(m_snapshots.size())
{ }

// Runs on the audio thread.
void MixHistory::begin(const Snapshot &snapshot)
{
    const uint64_t block = m_blocks.load(std::memory_order_relaxed);
    // With 1024 slots, block 1024 takes slot 0 from block 0, so m_oldest becomes 1. Truncation
    // does not move it back: the older snapshots are already overwritten.
    if (block - m_oldest >= m_snapshots.size()) {
        m_oldest = block - m_snapshots.size() + 1;
    }
    m_snapshots[slot(block)] = snapshot;
    Published &out = m_published[slot(block)];
    out.sequence.store(2 * block + 1, std::memory_order_relaxed);
    // Orders the odd number ahead of the fields below; without it a reader could copy new fields
    // and still find the old even number.
    std::atomic_thread_fence(std::memory_order_release);
    out.start.store(snapshot.start, std::memory_order_relaxed);
    for (size_t deck = 0; deck < kDecks; ++deck) {
        const DeckChannel::MixState &state = snapshot.decks[deck];
        out.begin[deck].store(
            frame_math::tag(state.epoch, state.framesPlayed), std::memory_order_relaxed);
    }
}

// Runs on the audio thread.
void MixHistory::end(int frames, const std::array<const DeckChannel::MixState *, kDecks> &after)
{
    const uint64_t block = m_blocks.load(std::memory_order_relaxed);
    Published &out = m_published[slot(block)];
    out.frames.store(static_cast<uint64_t>(frames), std::memory_order_relaxed);
    for (size_t deck = 0; deck < kDecks; ++deck) {
        out.end[deck].store(after[deck]->framesPlayed | (after[deck]->ended ? kEndedFlag : 0),
            std::memory_order_relaxed);
    }
    // The release makes the relaxed stores above visible to a reader that acquires this even
    // number.
    out.sequence.store(2 * block + 2, std::memory_order_release);
    m_blocks.store(block + 1, std::memory_order_release);
    m_mixed.store(
        m_snapshots[slot(block)].start + static_cast<uint64_t>(frames), std::memory_order_release);
}

// Runs on the audio thread.
const MixHistory::Snapshot *MixHistory::firstFrom(uint64_t frame) const
{
    // Starts rise with the block number, so the walk back from the newest ends at the earliest
    // match: with starts 0, 128 and 256, frame 130 gives 256 and frame 300 gives nullptr.
    const Snapshot *found = nullptr;
    for (uint64_t block = m_blocks.load(std::memory_order_relaxed); block-- > m_oldest;) {
        const Snapshot &snapshot = m_snapshots[slot(block)];
        if (snapshot.start < frame) {
            break;
        }
        found = &snapshot;
    }
    return found;
}

// Runs on the audio thread.
const MixHistory::Snapshot *MixHistory::holding(uint64_t frame) const
{
    const Snapshot *found = nullptr;
    for (uint64_t block = m_blocks.load(std::memory_order_relaxed); block-- > m_oldest;) {
        found = &m_snapshots[slot(block)];
        if (found->start <= frame) {
            break;
        }
    }
    return found;
}

// Runs on the audio thread.
void MixHistory::truncateAt(uint64_t start)
{
    for (uint64_t block = m_blocks.load(std::memory_order_relaxed); block-- > m_oldest;) {
        // Only an exact block start matches; any other frame leaves the history as it is.
        if (m_snapshots[slot(block)].start == start) {
            m_blocks.store(block, std::memory_order_release);
            m_mixed.store(start, std::memory_order_release);
            return;
        }
    }
}

bool MixHistory::read(uint64_t block, Copy &copy) const
{
    const Published &in = m_published[slot(block)];
    const uint64_t before = in.sequence.load(std::memory_order_acquire);
    // Block 5 is complete at 12. An 11 means it is being written, and 2060 that block 1029 has
    // taken its slot in a ring of 1024.
    if (before != 2 * block + 2) {
        return false;
    }
    copy.start = in.start.load(std::memory_order_relaxed);
    copy.frames = in.frames.load(std::memory_order_relaxed);
    for (size_t deck = 0; deck < kDecks; ++deck) {
        copy.begin[deck] = in.begin[deck].load(std::memory_order_relaxed);
        copy.end[deck] = in.end[deck].load(std::memory_order_relaxed);
    }
    std::atomic_thread_fence(std::memory_order_acquire);
    return in.sequence.load(std::memory_order_relaxed) == before;
}

MixHistory::DeckAt MixHistory::deckWithin(const Copy &copy, int deck, uint64_t frame)
{
    const auto index = static_cast<size_t>(deck);
    const uint64_t played = frame_math::valueOf(copy.begin[index]);
    const uint64_t playedAtEnd = copy.end[index] & ~kEndedFlag;
    const uint64_t count = playedAtEnd - played;
    // A deck that goes from 1000 to 1040 frames and ends, in a block starting at 5000, is at 1030
    // for frame 5030; from frame 5040 on it stays at 1040 and counts as ended.
    const uint64_t into = frame > copy.start ? frame - copy.start : 0;
    return {frame_math::epochOf(copy.begin[index]),
        (copy.end[index] & kEndedFlag) != 0 && into >= count, played + std::min(into, count)};
}

// GUI thread.
MixHistory::DeckAt MixHistory::deckAt(int deck, uint64_t frame) const
{
    const uint64_t blocks = m_blocks.load(std::memory_order_acquire);
    // One slot fewer than the ring holds, since the block being mixed now may be overwriting the
    // oldest.
    const uint64_t kept = std::min<uint64_t>(blocks, m_snapshots.size() - 1);
    Copy copy;
    bool any = false;
    for (uint64_t block = blocks; block-- > blocks - kept;) {
        Copy candidate;
        if (!read(block, candidate)) {
            continue; // being written again
        }
        copy = candidate;
        any = true;
        if (candidate.start <= frame) {
            break;
        }
    }
    return any ? deckWithin(copy, deck, frame) : DeckAt {};
}
