/*
 * Measures how long the GUI thread leaves a posted event unanswered. A second thread, in run(),
 * notes the GUI thread's times and the clock, then posts a ping that event() answers on the GUI
 * thread, where the wait is worked out and the maxima are raised. The two sides meet in m_sentNs:
 * nonzero while a ping is out, and set back to 0 by the answer, which lets the next one go.
 */
#include "AnswerProbe.h"

#include <QCoreApplication>
#include <QEvent>
#include <algorithm>
#include <cstdio>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

const auto kPing = static_cast<QEvent::Type>(QEvent::registerEventType());

qint64 queuedNsFrom(const char *path)
{
    // schedstat holds three figures: time on the CPU, time waiting on a run queue (both in ns),
    // and the number of times the thread ran. The first is read from the thread's CPU clock
    // instead, which the kernel brings up to the moment; schedstat's lags by up to a tick.
    std::FILE *file = std::fopen(path, "r");
    if (!file) {
        return 0;
    }
    long long ran = 0;
    long long queued = 0;
    const bool read = std::fscanf(file, "%lld %lld", &ran, &queued) == 2;
    std::fclose(file);
    return read ? queued : 0;
}

} // namespace

qint64 cpuClockNs(clockid_t clock)
{
    timespec now {};
    if (clock_gettime(clock, &now) != 0) {
        return 0;
    }
    return static_cast<qint64>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

ThreadTimes ThreadTimes::ofThisThread()
{
    return {cpuClockNs(CLOCK_THREAD_CPUTIME_ID), queuedNsFrom("/proc/thread-self/schedstat")};
}

qint64 ownNs(qint64 wallNs, const ThreadTimes &from, const ThreadTimes &to)
{
    const qint64 ran = to.onCpuNs - from.onCpuNs;
    const qint64 queued = to.queuedNs - from.queuedNs;
    // With 10 ms of wall time, 4 queued and 3 run, this gives 6; with 14 queued, the wait having
    // begun before the span, it gives the 3 that ran.
    return std::max<qint64>({0, wallNs - queued, ran});
}

AnswerProbe::AnswerProbe(std::chrono::milliseconds interval)
    : m_guiThread(syscall(SYS_gettid))
{
    // Taken from the calling thread, so the probe must be made on the GUI thread, and before run()
    // starts, since that reads both members.
    m_haveGuiCpuClock = pthread_getcpuclockid(pthread_self(), &m_guiCpuClock) == 0;
    m_thread = std::thread([this, interval] { run(interval); });
}

AnswerProbe::~AnswerProbe()
{
    {
        const std::lock_guard lock(m_mutex);
        m_done = true;
    }
    m_wake.notify_all();
    // Once joined, run() can post no further ping behind the removal below.
    m_thread.join();
    QCoreApplication::removePostedEvents(this, kPing);
}

qint64 AnswerProbe::nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

ThreadTimes AnswerProbe::guiTimes() const
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%ld/schedstat", m_guiThread);
    return {m_haveGuiCpuClock ? cpuClockNs(m_guiCpuClock) : 0, queuedNsFrom(path)};
}

qint64 AnswerProbe::ownWaitNs(qint64 sentNs, const ThreadTimes &sent) const
{
    return ownNs(nowNs() - sentNs, sent, guiTimes());
}

qint64 AnswerProbe::longestWaitMs() const
{
    qint64 longest = m_longestNs;
    if (const qint64 sent = m_sentNs; sent != 0) {
        longest = std::max(longest, ownWaitNs(sent, {m_sentOnCpuNs, m_sentQueuedNs}));
    }
    // Dividing -1 would give 0, which reads as a measured wait.
    return longest < 0 ? -1 : longest / 1'000'000;
}

qint64 AnswerProbe::longestClockWaitMs() const
{
    qint64 longest = m_longestClockNs;
    if (const qint64 sent = m_sentNs; sent != 0) {
        longest = std::max(longest, nowNs() - sent);
    }
    return longest < 0 ? -1 : longest / 1'000'000;
}

bool AnswerProbe::event(QEvent *event)
{
    if (event->type() != kPing) {
        return QObject::event(event);
    }
    const qint64 sent = m_sentNs;
    m_longestClockNs = std::max<qint64>(m_longestClockNs, nowNs() - sent);
    m_longestNs = std::max<qint64>(m_longestNs, ownWaitNs(sent, {m_sentOnCpuNs, m_sentQueuedNs}));
    // Cleared last: from here on run() may overwrite the noted times used above.
    m_sentNs = 0;
    ++m_answered;
    return true;
}

void AnswerProbe::run(std::chrono::milliseconds interval)
{
    std::unique_lock lock(m_mutex);
    // A timeout yields false and sends a ping; m_done yields true and ends the loop.
    while (!m_wake.wait_for(lock, interval, [this] { return m_done; })) {
        // One ping at a time: the one waiting tells how long the GUI thread has been away.
        if (m_sentNs == 0) {
            const ThreadTimes gui = guiTimes();
            m_sentOnCpuNs = gui.onCpuNs;
            m_sentQueuedNs = gui.queuedNs;
            // Set before posting: an answer that came first would have its 0 overwritten, and no
            // ping would ever follow.
            m_sentNs = nowNs();
            QCoreApplication::postEvent(this, new QEvent(kPing));
        }
    }
}
