#include "AnswerProbe.h"

#include <QCoreApplication>
#include <QEvent>

namespace {

const auto kPing = static_cast<QEvent::Type>(QEvent::registerEventType());

} // namespace

AnswerProbe::AnswerProbe(std::chrono::milliseconds interval)
    : m_thread([this, interval] { run(interval); })
{ }

AnswerProbe::~AnswerProbe()
{
    {
        const std::lock_guard lock(m_mutex);
        m_done = true;
    }
    m_wake.notify_all();
    m_thread.join();
    QCoreApplication::removePostedEvents(this, kPing);
}

qint64 AnswerProbe::nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

qint64 AnswerProbe::longestWaitMs() const
{
    qint64 longest = m_longestNs;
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
    const qint64 waited = nowNs() - m_sentNs;
    m_longestNs = std::max<qint64>(m_longestNs, waited);
    m_sentNs = 0;
    ++m_answered;
    return true;
}

void AnswerProbe::run(std::chrono::milliseconds interval)
{
    std::unique_lock lock(m_mutex);
    while (!m_wake.wait_for(lock, interval, [this] { return m_done; })) {
        // One ping at a time: the one waiting tells how long the GUI thread has been away.
        if (m_sentNs == 0) {
            m_sentNs = nowNs();
            QCoreApplication::postEvent(this, new QEvent(kPing));
        }
    }
}
