#pragma once

#include "AudioLibrary.h"

#include <atomic>
#include <chrono>
#include <cstdint>

// The output frame the listener hears, as the sound output last learnt it, and whether it moves
// on by itself since. The output publishes; the GUI reads it moved on by the time passed since,
// never waiting and never seeing it go back.
class ListenerClock
{
public:
    explicit ListenerClock(int rate)
        : m_rate(rate)
    { }

    // The listener hears `frame` now. Runs on the audio thread.
    void publish(uint64_t frame, bool running)
    {
        const uint64_t sequence = m_sequence.load(std::memory_order_relaxed);
        m_sequence.store(sequence + 1, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_release);
        m_frame.store(frame, std::memory_order_relaxed);
        m_since.store(now(), std::memory_order_relaxed);
        m_running.store(running, std::memory_order_relaxed);
        m_sequence.store(sequence + 2, std::memory_order_release);
    }

    // The frame heard now, at most `limit` (what has been mixed). GUI thread.
    uint64_t heardNow(uint64_t limit) const
    {
        uint64_t frame = 0;
        int64_t since = 0;
        bool running = false;
        for (;;) {
            const uint64_t before = m_sequence.load(std::memory_order_acquire);
            frame = m_frame.load(std::memory_order_relaxed);
            since = m_since.load(std::memory_order_relaxed);
            running = m_running.load(std::memory_order_relaxed);
            std::atomic_thread_fence(std::memory_order_acquire);
            if ((before & 1) == 0 && m_sequence.load(std::memory_order_relaxed) == before) {
                break;
            }
        }
        if (running) {
            const int64_t elapsed = std::max<int64_t>(now() - since, 0);
            frame += static_cast<uint64_t>(elapsed * m_rate / 1'000'000'000);
        }
        m_answered = std::max(m_answered, std::min(frame, limit));
        return m_answered;
    }

private:
    static int64_t now()
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    int64_t m_rate;
    std::atomic<uint64_t> m_sequence {0};
    std::atomic<uint64_t> m_frame {0};
    std::atomic<int64_t> m_since {0};
    std::atomic<bool> m_running {false};
    mutable uint64_t m_answered = 0; // GUI thread only
};
