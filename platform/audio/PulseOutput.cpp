#include "PulseOutput.h"

#include "Mixer.h"
#include "TopUpAmount.h"

#include <algorithm>
#include <chrono>
#include <pulse/pulseaudio.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

constexpr int kChannels = 2;
constexpr size_t kFrameBytes = kChannels * sizeof(float);
// The silent clock mixes in steps of this, which is also how often the listener's frame moves.
constexpr int kSilentStepMs = 20;
// While the server plays, it is asked for its clock this often, which also tells that it still
// answers.
constexpr int kPingMs = 2 * PulseOutput::kTopUpMs;
constexpr int kServerRequestMs = 200;
static_assert(kServerRequestMs > PulseOutput::kTopUpMs);
// A server that has not answered for this long, while it should play, hangs.
constexpr int kStallMs = 900;
// A server that does not take a connection within this long is given up for now.
constexpr int kConnectTimeoutMs = 2000;
constexpr int kReconnectMs = 1000;
// How long a new stream on a server that answers is waited for before the silent clock starts.
constexpr int kStreamGraceMs = 300;
// A remix waits this long at most for a deck's feeder to start the sound asked for.
constexpr int kRemixWaitMs = 100;
constexpr int kRemixRetryMs = 2;
// The silent clock mixes at most this much at a time, however long the thread was held up.
constexpr int kLongestSilentStepMs = 200;

int64_t nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

PulseOutput::PulseOutput(Mixer &mixer, int rate)
    : m_mixer(mixer)
    , m_rate(rate)
    , m_buffer(static_cast<size_t>(rate) * kChannels * 2)
{ }

PulseOutput::~PulseOutput()
{
    if (!m_loop) {
        return;
    }
    pa_threaded_mainloop_lock(m_loop);
    disconnect();
    for (pa_time_event *event : {m_timer, m_remixRetry}) {
        if (event) {
            m_api->time_free(event);
        }
    }
    if (m_commandEvent) {
        m_api->io_free(m_commandEvent);
    }
    pa_threaded_mainloop_unlock(m_loop);
    // The thread only ever waits in poll(), never on the server: it stops at once.
    pa_threaded_mainloop_stop(m_loop);
    pa_threaded_mainloop_free(m_loop);
    if (m_eventFd >= 0) {
        ::close(m_eventFd);
    }
}

void PulseOutput::start()
{
    if (m_loop) {
        return;
    }
    m_eventFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    m_loop = pa_threaded_mainloop_new();
    if (!m_loop || m_eventFd < 0) {
        return;
    }
    pa_threaded_mainloop_set_name(m_loop, "velodeck-sound");
    m_api = pa_threaded_mainloop_get_api(m_loop);
    m_commandEvent = m_api->io_new(m_api, m_eventFd, PA_IO_EVENT_INPUT, &onCommand, this);
    timeval never {};
    m_timer = m_api->time_new(m_api, &never, &onTimer, this);
    m_remixRetry = m_api->time_new(m_api, &never, &onTimer, this);
    m_api->time_restart(m_timer, nullptr);
    m_api->time_restart(m_remixRetry, nullptr);
    if (pa_threaded_mainloop_start(m_loop) < 0) {
        return;
    }
    wake();
}

void PulseOutput::wake()
{
    m_idleChecks = 0;
    m_wantIdle.store(false, std::memory_order_release);
    m_wantActive.store(true, std::memory_order_release);
    if (m_eventFd >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_eventFd, &one, sizeof one);
    }
}

void PulseOutput::remix()
{
    m_wantRemix.store(true, std::memory_order_release);
    wake();
}

void PulseOutput::checkDevice(bool active)
{
    if (active) {
        m_idleChecks = 0;
        return;
    }
    if (++m_idleChecks == kIdleChecksBeforeClosing) {
        m_wantIdle.store(true, std::memory_order_release);
        if (m_eventFd >= 0) {
            const uint64_t one = 1;
            [[maybe_unused]] const ssize_t written = ::write(m_eventFd, &one, sizeof one);
        }
    }
}

void PulseOutput::onCommand(pa_mainloop_api *, pa_io_event *, int fd, pa_io_event_flags, void *self)
{
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t read = ::read(fd, &count, sizeof count);
    static_cast<PulseOutput *>(self)->takeCommands();
}

void PulseOutput::onTimer(
    pa_mainloop_api *, pa_time_event *event, const struct timeval *, void *self)
{
    auto *output = static_cast<PulseOutput *>(self);
    if (event == output->m_remixRetry) {
        output->doRemix();
    } else {
        output->tick();
    }
}

void PulseOutput::arm(pa_time_event *event, int ms)
{
    timeval when {};
    pa_gettimeofday(&when);
    pa_timeval_add(&when, static_cast<pa_usec_t>(ms) * PA_USEC_PER_MSEC);
    m_api->time_restart(event, &when);
}

void PulseOutput::takeCommands()
{
    const bool idle = m_wantIdle.exchange(false, std::memory_order_acq_rel);
    if (idle && !m_wantRemix.load(std::memory_order_acquire)) {
        // Nothing sounds: the stream goes, and with it the server's requests. The next Play
        // opens a fresh one, which starts from the frame mixed next.
        m_wantActive.store(false, std::memory_order_release);
        closeStream();
        m_silentSince = 0;
        m_api->time_restart(m_timer, nullptr);
        return;
    }
    if (!m_wantActive.load(std::memory_order_acquire)) {
        return;
    }
    if (m_context && !m_stream && pa_context_get_state(m_context) == PA_CONTEXT_READY) {
        openStream();
    }
    if (!m_context && nowMs() >= m_nextConnect) {
        connect();
    }
    if (m_wantRemix.exchange(false, std::memory_order_acq_rel)) {
        m_remixPending = true;
        m_remixCatchesUp = false;
        m_remixWaitSince = nowMs();
        doRemix();
    }
    tick();
}

void PulseOutput::connect()
{
    pa_proplist *properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "Velodeck lite");
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ICON_NAME, "velodeck");
    pa_proplist_sets(properties, PA_PROP_MEDIA_ROLE, "music");
    m_context = pa_context_new_with_proplist(m_api, "Velodeck lite", properties);
    pa_proplist_free(properties);
    m_connectSince = nowMs();
    if (!m_context) {
        m_nextConnect = nowMs() + kReconnectMs;
        return;
    }
    pa_context_set_state_callback(m_context, &onContextState, this);
    // Never start a server of our own: the desktop runs one or there is none.
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        dropServer();
    }
}

void PulseOutput::onContextState(pa_context *context, void *self)
{
    auto *output = static_cast<PulseOutput *>(self);
    switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY:
        if (output->m_wantActive.load(std::memory_order_acquire)) {
            output->openStream();
        }
        break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        output->dropServer();
        break;
    default:
        break;
    }
}

void PulseOutput::openStream()
{
    m_connectSince = nowMs(); // the server is waited for again, as for a connection
    const pa_sample_spec spec {PA_SAMPLE_FLOAT32LE, static_cast<uint32_t>(m_rate), kChannels};
    m_stream = pa_stream_new(m_context, "Music", &spec, nullptr);
    if (!m_stream) {
        dropServer();
        return;
    }
    pa_stream_set_state_callback(m_stream, &onStreamState, this);
    pa_stream_set_write_callback(m_stream, &onWritable, this);
    const auto bytesFor = [this](int ms) {
        return static_cast<uint32_t>(static_cast<int64_t>(m_rate) * ms / 1000 * kFrameBytes);
    };
    // The server's own requests are only a second reason to top up (the timer is the first), so
    // it is asked to make them half as often; its own latency stays at the target less twice the
    // request, 100 ms, which leaves it rewinds to take a remix in. It starts the stream once the
    // floor is queued, not the whole target, so a start or a queue run dry goes on at once.
    const pa_buffer_attr attributes {static_cast<uint32_t>(-1), bytesFor(kQueuedMs),
        bytesFor(kQueueFloorMs), bytesFor(kServerRequestMs), static_cast<uint32_t>(-1)};
    const auto flags = static_cast<pa_stream_flags_t>(
        PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_NOT_MONOTONIC);
    if (pa_stream_connect_playback(m_stream, nullptr, &attributes, flags, nullptr, nullptr) < 0) {
        dropServer();
    }
}

void PulseOutput::onStreamState(pa_stream *stream, void *self)
{
    auto *output = static_cast<PulseOutput *>(self);
    switch (pa_stream_get_state(stream)) {
    case PA_STREAM_READY:
        // The stream's first frame is the next one mixed: the silent clock hands over here.
        output->m_streamReady = true;
        output->m_streamStarted = false;
        output->m_starved = false;
        output->m_streamReadySince = nowMs();
        output->m_streamOrigin = output->m_mixer.mixedFrames();
        output->m_lastHeard = output->m_streamOrigin;
        output->m_lastAnswer = nowMs();
        output->m_silentSince = 0;
        output->m_streaming.store(true, std::memory_order_release);
        output->tick();
        break;
    case PA_STREAM_FAILED:
    case PA_STREAM_TERMINATED:
        output->dropServer();
        break;
    default:
        break;
    }
}

// Runs on the audio thread.
void PulseOutput::onWritable(pa_stream *, size_t, void *self)
{
    auto *output = static_cast<PulseOutput *>(self);
    if (!output->topUp()) {
        output->arm(output->m_timer, kFeederRetryMs);
    }
}

// Keeps kQueuedMs of sound queued at the server, counted from the frame the server reads next.
// The queue is worked out from the stream's clock rather than from what the library says the
// server asked for: the library counts a remix written over queued sound as sound added, and
// would ask for nothing until that much more had played. Runs on the audio thread.
bool PulseOutput::topUp()
{
    if (!m_stream || !m_streamReady) {
        return true;
    }
    publishHeard();
    if (m_starved && m_mixer.framesReady(Mixer::kBlockFrames) == Mixer::kBlockFrames) {
        // A feeder that could not keep up has sound again: it is heard from where the server
        // reads rather than after the silence queued meanwhile.
        m_starved = false;
        m_remixPending = true;
        m_remixCatchesUp = true;
        doRemix();
    }
    const uint64_t read = serverReadFrom(m_lastHeard);
    const uint64_t mixed = m_mixer.mixedFrames();
    const auto framesIn = [this](int ms) { return static_cast<uint64_t>(m_rate) * ms / 1000; };
    TopUpNeed need;
    need.queued = mixed > read ? mixed - read : 0;
    need.wanted = framesIn(kQueuedMs);
    need.floor = framesIn(kQueueFloorMs);
    need.ready = m_mixer.framesReady(need.wanted - std::min(need.queued, need.wanted));
    need.streamStarted = m_streamStarted;
    need.startWaitOver = nowMs() - m_streamReadySince >= kStartWaitMs;
    const uint64_t frames = framesToTopUp(need);
    m_starved = m_starved || frames > need.ready;
    size_t bytes = static_cast<size_t>(frames) * kFrameBytes;
    while (bytes >= kFrameBytes) {
        void *data = nullptr;
        size_t size = bytes;
        if (pa_stream_begin_write(m_stream, &data, &size) < 0 || !data) {
            return true;
        }
        const size_t count = std::min(size, bytes) / kFrameBytes;
        if (count == 0) {
            pa_stream_cancel_write(m_stream);
            return true;
        }
        const uint64_t at = m_mixer.mixedFrames();
        m_mixer.render(static_cast<float *>(data), static_cast<int>(count));
        write(static_cast<const float *>(data), at, count);
        bytes -= count * kFrameBytes;
    }
    return need.queued + frames >= need.wanted;
}

void PulseOutput::onTimingAnswer(pa_stream *, int success, void *self)
{
    if (success) {
        static_cast<PulseOutput *>(self)->m_lastAnswer = nowMs();
    }
}

// The frame the listener hears, from the stream's clock; never past what was mixed.
uint64_t PulseOutput::heardNow()
{
    if (m_stream && m_streamReady) {
        pa_usec_t played = 0;
        if (pa_stream_get_time(m_stream, &played) == 0) {
            const auto frames
                = static_cast<uint64_t>(played * static_cast<uint64_t>(m_rate) / PA_USEC_PER_SEC);
            m_lastHeard = std::max(m_lastHeard, m_streamOrigin + frames);
        }
    }
    m_lastHeard = std::min(m_lastHeard, m_mixer.mixedFrames());
    return m_lastHeard;
}

// The frame the server reads next: `heard`, the one the listener hears, and what the sink holds
// past it.
uint64_t PulseOutput::serverReadFrom(uint64_t heard)
{
    uint64_t read = heard;
    const pa_timing_info *timing = m_stream ? pa_stream_get_timing_info(m_stream) : nullptr;
    if (timing) {
        read += static_cast<uint64_t>(timing->sink_usec) * static_cast<uint64_t>(m_rate)
            / PA_USEC_PER_SEC;
    }
    return read;
}

void PulseOutput::publishHeard()
{
    m_mixer.heard(heardNow(), true);
}

void PulseOutput::doRemix()
{
    if (!m_remixPending) {
        return;
    }
    if (!m_stream || !m_streamReady) {
        m_remixPending = false; // the silent clock mixes nothing ahead: the change comes next
        return;
    }
    const uint64_t mixed = m_mixer.mixedFrames();
    const uint64_t heard = heardNow();
    const auto lead = static_cast<uint64_t>(m_rate) * kRemixLeadMs / 1000;
    uint64_t from = m_mixer.rewindPoint(heard + lead);
    bool ready = from < mixed && m_mixer.readyToMix(from, static_cast<int>(mixed - from));
    // A deck just loaded or moved needs its feeder's first sound; until it comes (a few
    // milliseconds), what plays now goes on playing.
    if (!ready && from < mixed && nowMs() - m_remixWaitSince < kRemixWaitMs) {
        arm(m_remixRetry, kRemixRetryMs);
        return;
    }
    if (!ready || m_remixCatchesUp) {
        // Mixed only as far as a feeder's sound goes, and from where the server reads: a sink
        // that cannot rewind drops what lands before that, and sound of a deck dropped there
        // would be skipped, never heard. The server reads on while the write travels: the sound
        // of a feeder that ran dry goes a lead past that point, which costs nothing that is
        // heard after the silence the queue has played, while a busy machine can hold the write
        // for longer than the usual lead.
        const auto catchUpLead = static_cast<uint64_t>(m_rate) * kCatchUpLeadMs / 1000;
        from = m_mixer.rewindPoint(
            std::max(from, serverReadFrom(heard) + (m_remixCatchesUp ? catchUpLead : 0)));
    }
    m_remixPending = false;
    m_remixCatchesUp = false;
    if (from >= mixed) {
        return;
    }
    m_mixer.rewindTo(from);
    // A feeder held up longer (a busy machine) has the change mixed as far as its sound goes;
    // the old sound after that is written over with silence, never heard, and the top-ups go on
    // from there as the feeder catches up.
    const auto frames = std::min<uint64_t>(mixed - from, m_buffer.size() / kChannels);
    const uint64_t sounding = m_mixer.framesReady(frames);
    m_mixer.render(m_buffer.data(), static_cast<int>(sounding));
    std::fill(m_buffer.begin() + static_cast<std::ptrdiff_t>(sounding * kChannels),
        m_buffer.begin() + static_cast<std::ptrdiff_t>(frames * kChannels), 0.0F);
    write(m_buffer.data(), from, frames);
    if (sounding < frames) {
        arm(m_timer, kFeederRetryMs);
    }
}

// Writes `frames` frames of sound for the mixer's frame `at` into the server's queue, in place.
void PulseOutput::write(const float *sound, uint64_t at, uint64_t frames)
{
    pa_stream_write(m_stream, sound, static_cast<size_t>(frames) * kFrameBytes, nullptr,
        static_cast<int64_t>((at - m_streamOrigin) * kFrameBytes), PA_SEEK_ABSOLUTE);
    m_streamStarted = true;
}

void PulseOutput::closeStream()
{
    if (m_stream) {
        pa_stream_set_state_callback(m_stream, nullptr, nullptr);
        pa_stream_set_write_callback(m_stream, nullptr, nullptr);
        pa_stream_disconnect(m_stream);
        pa_stream_unref(m_stream);
        m_stream = nullptr;
    }
    m_streamReady = false;
    m_streaming.store(false, std::memory_order_release);
}

// Leaves the server without a word to it: nothing here waits for an answer.
void PulseOutput::disconnect()
{
    closeStream();
    if (m_context) {
        pa_context_set_state_callback(m_context, nullptr, nullptr);
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
        m_context = nullptr;
    }
    m_streamReady = false;
    m_streaming.store(false, std::memory_order_release);
}

void PulseOutput::dropServer()
{
    const bool wasStreaming = m_stream && m_streamReady;
    const uint64_t heard = heardNow();
    disconnect();
    m_nextConnect = nowMs() + kReconnectMs;
    if (wasStreaming) {
        // What the server held and nobody heard is mixed again on the silent clock.
        m_mixer.rewindTo(m_mixer.rewindPoint(heard));
        m_mixer.heard(m_mixer.mixedFrames(), false);
    }
    tick();
}

void PulseOutput::runSilentClock()
{
    const int64_t now = nowMs();
    if (m_silentSince == 0) {
        m_silentSince = now;
        m_mixer.heard(m_mixer.mixedFrames(), false);
        return;
    }
    const int64_t elapsedMs = std::min<int64_t>(now - m_silentSince, kLongestSilentStepMs);
    auto frames = static_cast<size_t>(elapsedMs * m_rate / 1000);
    frames = std::min(frames, m_buffer.size() / kChannels);
    if (frames == 0) {
        return;
    }
    m_silentSince += static_cast<int64_t>(frames) * 1000 / m_rate;
    m_mixer.render(m_buffer.data(), static_cast<int>(frames));
    m_mixer.heard(m_mixer.mixedFrames(), false);
}

void PulseOutput::tick()
{
    const bool active = m_wantActive.load(std::memory_order_acquire);
    const int64_t now = nowMs();
    if (!active) {
        m_silentSince = 0;
        m_api->time_restart(m_timer, nullptr);
        return;
    }
    if (m_context && !m_streamReady && now - m_connectSince > kConnectTimeoutMs) {
        dropServer(); // a server that takes no connection, or hangs before the stream starts
        return;
    }
    if (m_streamReady && now - m_lastAnswer > kStallMs) {
        dropServer(); // the server stopped answering: it hangs
        return;
    }
    if (!m_context && now >= m_nextConnect) {
        connect();
        if (!m_context) {
            arm(m_timer, kSilentStepMs);
            return;
        }
    }
    if (m_streamReady) {
        m_silentSince = 0;
        const bool full = topUp();
        if (now - m_lastPing >= kPingMs) {
            m_lastPing = now;
            pa_operation *op = pa_stream_update_timing_info(m_stream, &onTimingAnswer, this);
            if (op) {
                pa_operation_unref(op);
            }
        }
        arm(m_timer, full ? kTopUpMs : kFeederRetryMs);
        return;
    }
    if (m_stream && now - m_connectSince < kStreamGraceMs) {
        // A stream on its way: the deck waits for it rather than start on the silent clock.
        m_silentSince = 0;
        arm(m_timer, kSilentStepMs);
        return;
    }
    runSilentClock();
    arm(m_timer, kSilentStepMs);
}
