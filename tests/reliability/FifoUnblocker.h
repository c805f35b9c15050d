#pragma once

#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// Opening a FIFO for reading waits for a writer. A test that hands one to the player would hang
// for good if the player waited there, so this opens the FIFO's other end once `patience` has
// passed, and keeps doing so until it is destroyed: a reader stuck in open() then gets an empty
// stream and the test reports the wait instead of hanging.
class FifoUnblocker
{
public:
    FifoUnblocker(const QString &fifo, std::chrono::milliseconds patience);
    ~FifoUnblocker();

    FifoUnblocker(const FifoUnblocker &) = delete;
    FifoUnblocker &operator=(const FifoUnblocker &) = delete;

    // Whether a reader was found waiting on the FIFO and let go.
    bool releasedAReader() const { return m_released; }

private:
    void run(std::chrono::milliseconds patience);

    QByteArray m_path;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done = false;
    std::atomic<bool> m_released = false;
    std::thread m_thread;
};
