#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// Pings the GUI thread from a thread of its own every few milliseconds, as a user's clicks would
// reach the window, and keeps the longest time a ping waited to be answered: the longest event
// the GUI thread ran meanwhile, or the longest it was kept from its event loop.
//
// What the program holds the window for is what counts, so the time the GUI thread stood ready to
// run while the kernel gave its CPU to others (its run-queue delay, from schedstat) is taken off
// each wait: on a machine busy with other work that delay alone reaches tens of milliseconds.
// The wait as the clock saw it is kept beside it.
class AnswerProbe : public QObject
{
public:
    explicit AnswerProbe(std::chrono::milliseconds interval = std::chrono::milliseconds(5));
    ~AnswerProbe() override;

    AnswerProbe(const AnswerProbe &) = delete;
    AnswerProbe &operator=(const AnswerProbe &) = delete;

    // The longest wait so far, counting a ping still waiting, less the GUI thread's run-queue
    // delay meanwhile; -1 before any ping went out.
    qint64 longestWaitMs() const;
    // The same without taking the run-queue delay off.
    qint64 longestClockWaitMs() const;
    int answered() const { return m_answered; }

    // How long the calling thread has waited on a run queue in all (ns), or 0 where the kernel
    // keeps no schedstat: taken off a wall-clock span, it leaves the time the thread ran or slept.
    static qint64 queuedNsOfThisThread();

protected:
    bool event(QEvent *event) override;

private:
    void run(std::chrono::milliseconds interval);
    static qint64 nowNs();
    qint64 guiQueuedNs() const;
    qint64 ownWaitNs(qint64 sentNs, qint64 sentQueuedNs) const;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done = false;
    const long m_guiThread; // the thread id of the thread that made the probe
    std::atomic<qint64> m_sentNs = 0; // of the ping not yet answered, or 0
    std::atomic<qint64> m_sentQueuedNs = 0; // guiQueuedNs() as that ping went out
    std::atomic<qint64> m_longestNs = -1;
    std::atomic<qint64> m_longestClockNs = -1;
    std::atomic<int> m_answered = 0;
    std::thread m_thread;
};

// A stopwatch for work done on the calling thread: the wall time less the time the thread stood
// ready while the kernel ran others, so that a busy machine does not count against the program.
class OwnTimer
{
public:
    void start()
    {
        m_queuedNs = AnswerProbe::queuedNsOfThisThread();
        m_clock.start();
    }
    qint64 elapsedMs() const
    {
        const qint64 queuedMs = (AnswerProbe::queuedNsOfThisThread() - m_queuedNs) / 1'000'000;
        return std::max<qint64>(0, m_clock.elapsed() - queuedMs);
    }

private:
    QElapsedTimer m_clock;
    qint64 m_queuedNs = 0;
};
