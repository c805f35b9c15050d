#include "Feeder.h"

#include "FrameMath.h"

#include <algorithm>

namespace {

constexpr int kChunkFrames = 4096;
// A playing deck's ring holds about 0.7 s; topping it up this often keeps it well ahead, and each
// top-up decodes a run long enough that the decoder's tables are still in the cache after its
// first frame (bench/README.md has what that saves).
constexpr auto kTopUpInterval = std::chrono::milliseconds(350);
// Right after a load or seek the output drops the stale sound within one of its buffers; on a
// busy machine it may take longer, and a playing deck's new segment has only what fitted beside
// the stale sound until then, so it is looked at often enough to be topped up in time.
constexpr auto kBlockedPoll = std::chrono::milliseconds(2);
constexpr auto kBlockedPollFor = std::chrono::milliseconds(200);
constexpr auto kBlockedSlowPoll = std::chrono::milliseconds(10);
// A playing deck whose ring holds less than this ahead of the mixing is looked at again before
// it could run dry, rather than after a whole top-up interval.
constexpr int64_t kLeadMarginMs = 250;

} // namespace

Feeder::Feeder(DeckChannel &channel, int outputRate)
    : m_channel(channel)
    , m_outputRate(outputRate)
    , m_staged(static_cast<size_t>(kChunkFrames) * 2)
{ }

Feeder::~Feeder()
{
    if (m_thread.joinable()) {
        {
            std::lock_guard lock(m_mutex);
            m_quit = true;
        }
        m_wakeUp.notify_one();
        m_thread.join();
    }
}

void Feeder::startThread()
{
    m_thread = std::thread([this] { run(); });
}

void Feeder::load(std::unique_ptr<Decoder> media, uint16_t epoch, uint16_t mediaSerial)
{
    std::unique_ptr<Decoder> replaced;
    // A record of the media before belongs to no later one, whatever serial it carries: the 16
    // bits come round again after 65 536 loads.
    m_truncation.store(0, std::memory_order_release);
    {
        std::lock_guard lock(m_mutex);
        replaced = std::move(m_request.media);
        m_request.pending = true;
        m_requestPending.store(true, std::memory_order_release);
        m_request.newMedia = true;
        m_request.media = std::move(media);
        m_request.serial = mediaSerial;
        m_request.start = 0;
        m_request.epoch = epoch;
    }
    m_wakeUp.notify_one();
}

void Feeder::seek(int64_t frame, uint16_t epoch)
{
    {
        std::lock_guard lock(m_mutex);
        // A load not yet taken stays: the seek applies to that media.
        m_request.pending = true;
        m_requestPending.store(true, std::memory_order_release);
        m_request.start = frame;
        m_request.epoch = epoch;
    }
    m_wakeUp.notify_one();
}

void Feeder::wake()
{
    {
        std::lock_guard lock(m_mutex);
        m_woken = true;
    }
    m_wakeUp.notify_one();
}

int64_t Feeder::truncatedLength(uint16_t mediaSerial) const
{
    const uint64_t tagged = m_truncation.load(std::memory_order_acquire);
    if (tagged == 0 || frame_math::epochOf(tagged) != mediaSerial) {
        return -1;
    }
    return static_cast<int64_t>(frame_math::valueOf(tagged));
}

void Feeder::begin(Request &request)
{
    if (request.newMedia) {
        m_source.reset();
        if (request.media) {
            m_source = std::make_unique<ResampledSource>(std::move(request.media), m_outputRate);
        }
        m_serial = request.serial;
        // Anything recorded since the load was for the media it replaced.
        m_truncation.store(0, std::memory_order_release);
    }
    m_epoch = request.epoch;
    m_stagedFrames = m_stagedUsed = 0;
    m_segmentQueued = false;
    m_segmentBegan = std::chrono::steady_clock::now();
    if (m_source && !m_source->seek(request.start, readLimit())) {
        // Nowhere to go from here: the media ends where it was asked to start.
        m_truncation.store(frame_math::tag(m_serial, static_cast<uint64_t>(request.start)),
            std::memory_order_release);
    }
    m_segmentStart = m_channel.ring().writeIndex();
    m_channel.publishSegment(m_epoch, m_segmentStart);
}

int64_t Feeder::readLimit() const
{
    const Decoder &media = m_source->decoder();
    return media.lengthIsExact() ? media.length() : kMaxSourceFrames;
}

Feeder::State Feeder::pump()
{
    Request request;
    {
        std::lock_guard lock(m_mutex);
        if (m_request.pending) {
            request = std::move(m_request);
            m_request = Request();
            m_requestPending.store(false, std::memory_order_release);
        }
    }
    if (request.pending) {
        begin(request);
    }
    SpscRingBuffer &ring = m_channel.ring();
    while (!m_segmentQueued) {
        // A newer request makes this segment stale: none of it is to be heard, and what is
        // queued of it holds room in the ring until the output has passed it.
        if (m_requestPending.load(std::memory_order_acquire)) {
            return State::Full;
        }
        if (m_stagedUsed < m_stagedFrames) {
            m_stagedUsed
                += ring.write(m_staged.data() + 2 * m_stagedUsed, m_stagedFrames - m_stagedUsed);
            if (m_stagedUsed < m_stagedFrames) {
                return m_channel.mixedEpoch() == m_epoch ? State::Full : State::Blocked;
            }
        }
        if (!m_source || m_source->finished()) {
            if (m_source && m_source->sourcePosition() < m_source->decoder().length()) {
                m_truncation.store(
                    frame_math::tag(m_serial, static_cast<uint64_t>(m_source->sourcePosition())),
                    std::memory_order_release);
            }
            m_channel.publishEnd(m_epoch, ring.writeIndex());
            m_segmentQueued = true;
            break;
        }
        // A segment fills half the ring at most, so the next one always finds room at once, even
        // before the output has dropped what is left of this one: Play right after a load or a
        // seek is heard from the next device buffer on.
        const uint64_t from = std::max(ring.consumedIndex(), m_segmentStart);
        if (ring.writeIndex() - from >= ring.capacity() / 2) {
            return m_channel.mixedEpoch() == m_epoch ? State::Full : State::Blocked;
        }
        m_stagedFrames = static_cast<size_t>(m_source->read(m_staged.data(), kChunkFrames));
        m_stagedUsed = 0;
    }
    return State::Idle;
}

// How long a playing deck's feeder may sleep: a top-up interval, less when what is ahead of the
// mixing would not last it out with some margin.
std::chrono::milliseconds Feeder::nextTopUp() const
{
    const SpscRingBuffer &ring = m_channel.ring();
    const auto aheadMs = static_cast<int64_t>(ring.writeIndex() - ring.readIndex()) * 1000
        / std::max(m_outputRate, 1);
    return std::clamp(std::chrono::milliseconds(aheadMs - kLeadMarginMs), kBlockedSlowPoll,
        std::chrono::milliseconds(kTopUpInterval));
}

void Feeder::run()
{
    std::unique_lock lock(m_mutex);
    while (!m_quit) {
        lock.unlock();
        const State state = pump();
        lock.lock();
        m_woken = false;
        const auto told = [this] { return m_quit || m_request.pending || m_woken; };
        if (told()) {
            continue;
        }
        if (state == State::Blocked
            && std::chrono::steady_clock::now() - m_segmentBegan < kBlockedPollFor) {
            m_wakeUp.wait_for(lock, kBlockedPoll, told);
        } else if (state == State::Blocked && m_channel.playingRequested()) {
            m_wakeUp.wait_for(lock, kBlockedSlowPoll, told);
        } else if (state != State::Idle && m_channel.playingRequested()) {
            m_wakeUp.wait_for(lock, nextTopUp(), told);
        } else {
            m_wakeUp.wait(lock, told);
        }
    }
}
