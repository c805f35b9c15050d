#pragma once

#include "AudioLibrary.h"

#include <atomic>
#include <cstdint>
#include <memory>

// How long a media is, in frames of its own rate, as far as anyone knows yet: exact from the
// start where the file tells it cheaply, otherwise a first estimate that a count on a worker
// thread replaces. The decoder, the deck and the count share it; any thread may read it, and
// whoever counts publishes with one atomic store, so a reader never sees half of an update.
class MediaLength
{
public:
    static std::shared_ptr<MediaLength> exact(int64_t frames)
    {
        return std::make_shared<MediaLength>(frames, true);
    }
    static std::shared_ptr<MediaLength> estimated(int64_t frames)
    {
        return std::make_shared<MediaLength>(frames, false);
    }

    MediaLength(int64_t frames, bool exact)
        : m_state(pack(frames, exact))
    { }

    int64_t frames() const
    {
        return static_cast<int64_t>(m_state.load(std::memory_order_acquire) & kFramesMask);
    }
    bool isExact() const { return (m_state.load(std::memory_order_acquire) & kExactBit) != 0; }

    // A better estimate; ignored once the exact figure is in.
    void estimate(int64_t frames)
    {
        uint64_t seen = m_state.load(std::memory_order_acquire);
        while ((seen & kExactBit) == 0
            && !m_state.compare_exchange_weak(seen, pack(frames, false), std::memory_order_acq_rel,
                std::memory_order_acquire)) { }
    }
    // The exact figure: from now on frames() gives it and isExact() is true.
    void settle(int64_t frames) { m_state.store(pack(frames, true), std::memory_order_release); }

    // Nobody needs the figure any more: a count under way gives up.
    void cancel() { m_cancelled.store(true, std::memory_order_release); }
    bool cancelled() const { return m_cancelled.load(std::memory_order_acquire); }
    const std::atomic<bool> &cancelFlag() const { return m_cancelled; }

private:
    static constexpr uint64_t kExactBit = uint64_t {1} << 62;
    static constexpr uint64_t kFramesMask = kExactBit - 1;

    static uint64_t pack(int64_t frames, bool exact)
    {
        const uint64_t value = frames > 0 ? static_cast<uint64_t>(frames) & kFramesMask : 0;
        return value | (exact ? kExactBit : 0);
    }

    std::atomic<uint64_t> m_state;
    std::atomic<bool> m_cancelled {false};
};
