#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <thread>

// A CPU-time clock (a thread's, the process's) read in ns; 0 where it cannot be read.
qint64 cpuClockNs(clockid_t clock);

// What the kernel counts of one thread, in ns: its time on a CPU, brought up to the moment, and
// its time spent ready to run on a run queue while the kernel ran others (from schedstat, which
// adds a wait only once it is over; 0 where the kernel keeps no schedstat).
struct ThreadTimes
{
    qint64 onCpuNs = 0;
    qint64 queuedNs = 0;

    static ThreadTimes ofThisThread();
};

// How long a span of wall time counts against the program: the wall time less what the thread
// stood on a run queue meanwhile, so that a machine busy with other work does not count, but never
// less than what the thread itself ran meanwhile. Without that floor a busy loop of the program's
// own that is preempted reads as short as the preemption allows (a run-queue wait is taken off
// whole once it ends, even the part before the span began).
qint64 ownNs(qint64 wallNs, const ThreadTimes &from, const ThreadTimes &to);

// Pings the GUI thread from a thread of its own every few milliseconds, as a user's clicks would
// reach the window, and keeps the longest time a ping waited to be answered: the longest event
// the GUI thread ran meanwhile, or the longest it was kept from its event loop.
//
// Each wait counts what ownNs() gives for the GUI thread over it, and the wait as the clock saw
// it is kept beside it: the first is held to the program's own limit, the second to a loose one,
// so that a window that stands still while its thread yields or sleeps is caught too.
class AnswerProbe : public QObject
{
public:
    explicit AnswerProbe(std::chrono::milliseconds interval = std::chrono::milliseconds(5));
    ~AnswerProbe() override;

    AnswerProbe(const AnswerProbe &) = delete;
    AnswerProbe &operator=(const AnswerProbe &) = delete;

    // The longest wait so far as ownNs() counts it, counting a ping still waiting; -1 before any
    // ping went out.
    qint64 longestWaitMs() const;
    // The longest wait as the clock saw it.
    qint64 longestClockWaitMs() const;
    int answered() const { return m_answered; }

protected:
    bool event(QEvent *event) override;

private:
    void run(std::chrono::milliseconds interval);
    static qint64 nowNs();
    ThreadTimes guiTimes() const;
    qint64 ownWaitNs(qint64 sentNs, const ThreadTimes &sent) const;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done = false;
    const long m_guiThread; // the thread id of the thread that made the probe
    clockid_t m_guiCpuClock {};
    bool m_haveGuiCpuClock = false;
    std::atomic<qint64> m_sentNs = 0; // of the ping not yet answered, or 0
    std::atomic<qint64> m_sentOnCpuNs = 0; // guiTimes() as that ping went out
    std::atomic<qint64> m_sentQueuedNs = 0;
    std::atomic<qint64> m_longestNs = -1;
    std::atomic<qint64> m_longestClockNs = -1;
    std::atomic<int> m_answered = 0;
    std::thread m_thread;
};

// A stopwatch for work done on the calling thread: ownNs() over the span, and the wall time
// beside it.
class OwnTimer
{
public:
    void start()
    {
        m_from = ThreadTimes::ofThisThread();
        m_clock.start();
    }
    qint64 elapsedMs() const
    {
        return ownNs(m_clock.nsecsElapsed(), m_from, ThreadTimes::ofThisThread()) / 1'000'000;
    }
    qint64 clockMs() const { return m_clock.elapsed(); }

private:
    QElapsedTimer m_clock;
    ThreadTimes m_from;
};
