#pragma once

#include "AudioLibrary.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

// Stereo float frames from one producer thread (a deck's feeder) to one consumer thread (the
// sound output). Lock-free and allocation-free after construction. Indices count frames since the
// start and never wrap, so "everything written before index i" has a meaning across threads.
//
// The consumer reads at its read index but may keep what it has read: frames are handed back to
// the producer only when released, so that sound mixed ahead of the listener can be mixed again
// from where the listener is. consume() reads and releases at once.
class SpscRingBuffer
{
public:
    // The capacity is rounded up to a power of two.
    explicit SpscRingBuffer(size_t capacityFrames);

    size_t capacity() const { return m_mask + 1; }

    // Producer side.
    size_t freeFrames() const
    {
        return capacity()
            - (m_write.load(std::memory_order_relaxed)
                - m_released.load(std::memory_order_acquire));
    }
    // Writes as many of `frames` as fit; returns how many.
    size_t write(const float *stereo, size_t frames);

    // Either side: everything below this index has been written. Runs on the audio thread too.
    uint64_t writeIndex() const { return m_write.load(std::memory_order_acquire); }
    // Producer side: everything below this index has been released, so its room is free.
    uint64_t consumedIndex() const { return m_released.load(std::memory_order_acquire); }

    // Consumer side: these run on the audio thread.
    // Runs on the audio thread.
    uint64_t readIndex() const { return m_read.load(std::memory_order_relaxed); }
    // Runs on the audio thread.
    size_t availableFrames() const { return static_cast<size_t>(writeIndex() - readIndex()); }
    // Calls visit(const float *stereo, size_t frames) over the (at most two) contiguous pieces of
    // the `frames` frames that start `offset` frames past the read index.
    // Runs on the audio thread.
    template<typename Visit>
    void visit(size_t offset, size_t frames, Visit &&visit) const;
    // Reads `frames` frames and releases them. Runs on the audio thread.
    void consume(size_t frames)
    {
        advance(frames);
        release(readIndex());
    }
    // Reads `frames` frames but keeps them. Runs on the audio thread.
    void advance(size_t frames) { m_read.store(readIndex() + frames, std::memory_order_release); }
    // Passes over everything below `index` (no further than what has been written).
    // Runs on the audio thread.
    void skipTo(uint64_t index)
    {
        m_read.store(std::clamp(index, readIndex(), writeIndex()), std::memory_order_release);
    }
    // Goes back to read again from `index`, which no release has passed.
    // Runs on the audio thread.
    void rewindTo(uint64_t index)
    {
        m_read.store(std::clamp(index, consumedIndex(), writeIndex()), std::memory_order_release);
    }
    // Hands the room below `index` (no further than the read index) back to the producer.
    // Runs on the audio thread.
    void release(uint64_t index)
    {
        const uint64_t released = m_released.load(std::memory_order_relaxed);
        m_released.store(std::clamp(index, released, std::max(released, readIndex())),
            std::memory_order_release);
    }

private:
    std::vector<float> m_data;
    size_t m_mask;
    alignas(64) std::atomic<uint64_t> m_write {0};
    alignas(64) std::atomic<uint64_t> m_read {0};
    alignas(64) std::atomic<uint64_t> m_released {0};
};

static_assert(std::atomic<uint64_t>::is_always_lock_free);

// Runs on the audio thread.
template<typename Visit>
void SpscRingBuffer::visit(size_t offset, size_t frames, Visit &&visit) const
{
    const size_t start = static_cast<size_t>(readIndex() + offset) & m_mask;
    const size_t first = std::min(frames, capacity() - start);
    if (first > 0) {
        visit(m_data.data() + 2 * start, first);
    }
    if (frames > first) {
        visit(m_data.data(), frames - first);
    }
}
