#pragma once

#include <QObject>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// Pings the GUI thread from a thread of its own every few milliseconds, as a user's clicks would
// reach the window, and keeps the longest time a ping waited to be answered: the longest event
// the GUI thread ran meanwhile, or the longest it was kept from its event loop.
class AnswerProbe : public QObject
{
public:
    explicit AnswerProbe(std::chrono::milliseconds interval = std::chrono::milliseconds(5));
    ~AnswerProbe() override;

    AnswerProbe(const AnswerProbe &) = delete;
    AnswerProbe &operator=(const AnswerProbe &) = delete;

    // The longest wait so far, counting a ping still waiting; -1 before any ping went out.
    qint64 longestWaitMs() const;
    int answered() const { return m_answered; }

protected:
    bool event(QEvent *event) override;

private:
    void run(std::chrono::milliseconds interval);
    static qint64 nowNs();

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done = false;
    std::atomic<qint64> m_sentNs = 0; // of the ping not yet answered, or 0
    std::atomic<qint64> m_longestNs = -1;
    std::atomic<int> m_answered = 0;
    std::thread m_thread;
};
