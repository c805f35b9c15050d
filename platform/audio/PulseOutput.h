#pragma once

#include "AudioLibrary.h"

#include <atomic>
#include <cstdint>
#include <pulse/mainloop-api.h>
#include <thread>
#include <vector>

class Mixer;
struct pa_context;
struct pa_stream;
struct pa_threaded_mainloop;

// Plays the mixer through the sound server (PulseAudio, or PipeWire's pulse server) with a long
// buffer, so that a busy machine never makes it stutter and the server asks for sound rarely.
// What must be heard at once is heard at once all the same: remix() has the part of the server's
// buffer that nobody has heard yet mixed again, from a few milliseconds past the frame the
// listener hears, and written over the old sound in place.
//
// All the work runs on the client library's own thread. The GUI thread only sets a flag and
// writes to an eventfd, so nothing it does waits for the server. While no server answers (none
// is running, it went away or it hangs) the decks run on a silent clock at real time, and the
// server is tried again every second; while no deck sounds for a few seconds there is no stream,
// so an idle player costs nothing.
class PulseOutput
{
public:
    PulseOutput(Mixer &mixer, int rate);
    ~PulseOutput();

    PulseOutput(const PulseOutput &) = delete;
    PulseOutput &operator=(const PulseOutput &) = delete;

    // GUI thread.
    void start();
    // GUI thread: a deck is about to sound.
    void wake();
    // GUI thread: what is not yet heard is to be mixed again.
    void remix();
    // GUI thread, about once a second: whether any deck is sounding.
    void checkDevice(bool active);

    // Any thread: whether the mix is being played by a sound server now.
    bool isPlayingToServer() const { return m_streaming.load(std::memory_order_acquire); }

    // This much sound is kept queued at the server...
    static constexpr int kQueuedMs = 500;
    // ...topped up this often, so at least kQueuedMs - kTopUpMs is queued at any time while the
    // feeders keep up. A top-up works from the stream's clock, and an estimate that comes out
    // short after a remix is mended by the next one.
    static constexpr int kTopUpMs = 180;
    // A feeder that has not delivered the sound to mix is waited for while more than this is
    // queued; the top-up is tried again this often meanwhile. The server starts a stream, and
    // goes on after it ran dry, once this much is queued.
    static constexpr int kQueueFloorMs = 150;
    static constexpr int kFeederRetryMs = 4;
    // A new stream waits this long at most for all of the decks' first sound.
    static constexpr int kStartWaitMs = 200;
    static_assert(kQueueFloorMs < kQueuedMs - kTopUpMs);
    // A remix starts this far past the frame being heard: the time the new sound needs to reach
    // the server, which measured 10 ms at most on PulseAudio and on PipeWire, and a few more for
    // a busy machine. A write that comes late still lands: only its first frames go unheard.
    static constexpr int kRemixLeadMs = 14;
    // The same for the sound of a feeder that had run dry, past the frame the server reads.
    static constexpr int kCatchUpLeadMs = 50;
    // Idle checks before the stream is closed.
    static constexpr int kIdleChecksBeforeClosing = 3;

private:
    // Everything below runs on the client library's thread.
    static void onCommand(pa_mainloop_api *, pa_io_event *, int fd, pa_io_event_flags, void *self);
    static void onContextState(pa_context *, void *self);
    static void onStreamState(pa_stream *, void *self);
    static void onWritable(pa_stream *, size_t bytes, void *self);
    static void onTimingAnswer(pa_stream *, int success, void *self);
    static void onTimer(pa_mainloop_api *, pa_time_event *, const struct timeval *, void *self);

    void takeCommands();
    void connect();
    void openStream();
    void closeStream();
    void disconnect();
    void dropServer();
    void tick();
    void runSilentClock();
    void publishHeard();
    // Whether the queue is full again; if not, a feeder is behind and is tried again soon.
    bool topUp();
    uint64_t heardNow();
    uint64_t serverReadFrom(uint64_t heard);
    void doRemix();
    void write(const float *sound, uint64_t at, uint64_t frames);
    void arm(pa_time_event *event, int ms);

    Mixer &m_mixer;
    int m_rate;
    pa_threaded_mainloop *m_loop = nullptr;
    pa_mainloop_api *m_api = nullptr;
    int m_eventFd = -1;

    // Set by the GUI thread, taken by the library's thread.
    std::atomic<bool> m_wantActive {false};
    std::atomic<bool> m_wantRemix {false};
    std::atomic<bool> m_wantIdle {false};
    std::atomic<bool> m_streaming {false};
    int m_idleChecks = 0; // GUI thread

    // The library's thread only.
    pa_io_event *m_commandEvent = nullptr;
    pa_time_event *m_timer = nullptr;
    pa_time_event *m_remixRetry = nullptr;
    pa_context *m_context = nullptr;
    pa_stream *m_stream = nullptr;
    bool m_streamReady = false;
    bool m_streamStarted = false; // something was written to the stream
    int64_t m_streamReadySince = 0;
    bool m_remixPending = false;
    bool m_starved = false; // silence was mixed for a feeder that could not keep up
    bool m_remixCatchesUp = false; // the remix pending brings in such a feeder's sound
    int64_t m_remixWaitSince = 0;
    int64_t m_connectSince = 0;
    int64_t m_lastAnswer = 0;
    int64_t m_lastPing = 0;
    int64_t m_nextConnect = 0;
    int64_t m_silentSince = 0; // when the silent clock last mixed; 0 while it is not running
    uint64_t m_streamOrigin = 0; // the mixer's frame at the stream's first frame
    uint64_t m_lastHeard = 0;
    std::vector<float> m_buffer; // a remix, or the silent clock's discarded sound
};
