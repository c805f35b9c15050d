/*
 * Copies the producer's frames into the ring, in two pieces where they cross its end, and only
 * then publishes them.
 */
#include "SpscRingBuffer.h"

#include <bit>
#include <cstring>

SpscRingBuffer::SpscRingBuffer(size_t capacityFrames)
    : m_data(std::bit_ceil(std::max<size_t>(capacityFrames, 2)) * 2)
    , m_mask(m_data.size() / 2 - 1)
{ }

size_t SpscRingBuffer::write(const float *stereo, size_t frames)
{
    const uint64_t write = m_write.load(std::memory_order_relaxed);
    const size_t count = std::min(frames, freeFrames());
    const size_t start = static_cast<size_t>(write) & m_mask;
    // With a capacity of 8, index 14 masks to 6: of 5 frames, 2 go at the end and 3 at the start.
    const size_t first = std::min(count, capacity() - start);
    std::memcpy(m_data.data() + 2 * start, stereo, first * 2 * sizeof(float));
    std::memcpy(m_data.data(), stereo + 2 * first, (count - first) * 2 * sizeof(float));
    // Release order makes the copied samples visible to a consumer that sees the new index.
    m_write.store(write + count, std::memory_order_release);
    return count;
}
