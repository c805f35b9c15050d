#pragma once

#include "AudioLibrary.h"
#include "DeckChannel.h"
#include "Decoder.h"
#include "ResampledSource.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Decodes and resamples one deck's media ahead of playback into its channel's ring buffer.
// With a thread of its own it sleeps whenever there is nothing to do: untimed while the deck is
// stopped and its ring full, waking every so often to top up while it plays. Without one (a
// hand-driven engine) its owner calls pump() to do the same work synchronously.
class Feeder
{
public:
    Feeder(DeckChannel &channel, int outputRate);
    ~Feeder();

    Feeder(const Feeder &) = delete;
    Feeder &operator=(const Feeder &) = delete;

    void startThread();

    // GUI thread: a new media (or none), to be played from its start as segment `epoch`.
    void load(std::unique_ptr<Decoder> media, uint16_t epoch, uint16_t mediaSerial);
    // GUI thread: play the same media from `frame` on, as segment `epoch`.
    void seek(int64_t frame, uint16_t epoch);
    // GUI thread: the deck has started; keep its ring topped up.
    void wake();

    // GUI thread: when the media turned out shorter than it said, where it really ends (in its
    // frames), for the media loaded with `mediaSerial`; -1 when not known to be shorter.
    int64_t truncatedLength(uint16_t mediaSerial) const;

    enum class State {
        Idle, // nothing to do until told: no media, or the segment is all queued
        Full, // the ring is full; more to come as it drains
        Blocked, // a new segment waits for the output to drop the sound before it
    };
    // Takes a pending request and fills the ring as far as it goes. Never blocks on the output.
    State pump();
    std::chrono::milliseconds nextTopUp() const;

private:
    struct Request
    {
        bool pending = false;
        bool newMedia = false;
        std::unique_ptr<Decoder> media;
        uint16_t serial = 0;
        int64_t start = 0;
        uint16_t epoch = 0;
    };

    void begin(Request &request);
    // How far the media may be read: to its length once that is exact, else to where it ends.
    int64_t readLimit() const;
    void run();

    DeckChannel &m_channel;
    int m_outputRate;

    std::mutex m_mutex; // guards m_request, m_woken, m_quit
    std::condition_variable m_wakeUp;
    Request m_request;
    bool m_woken = false;
    bool m_quit = false;
    std::thread m_thread;

    std::atomic<bool> m_requestPending {false}; // m_request.pending, read without the lock
    std::atomic<uint64_t> m_truncation {0}; // tagged: media serial, true length

    // Used only by whoever pumps.
    std::unique_ptr<ResampledSource> m_source;
    uint16_t m_serial = 0;
    uint16_t m_epoch = 0;
    uint64_t m_segmentStart = 0; // ring index
    bool m_segmentQueued = true;
    std::vector<float> m_staged;
    size_t m_stagedFrames = 0;
    size_t m_stagedUsed = 0;
    std::chrono::steady_clock::time_point m_segmentBegan;
};
