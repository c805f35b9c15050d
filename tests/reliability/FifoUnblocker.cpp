#include "FifoUnblocker.h"

#include <QFile>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr std::chrono::milliseconds kRetry {20};

} // namespace

FifoUnblocker::FifoUnblocker(const QString &fifo, std::chrono::milliseconds patience)
    : m_path(QFile::encodeName(fifo))
    , m_thread([this, patience] { run(patience); })
{ }

FifoUnblocker::~FifoUnblocker()
{
    {
        const std::lock_guard lock(m_mutex);
        m_done = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void FifoUnblocker::run(std::chrono::milliseconds patience)
{
    std::unique_lock lock(m_mutex);
    if (m_wake.wait_for(lock, patience, [this] { return m_done; })) {
        return;
    }
    while (!m_done) {
        // Without a reader a non-blocking open for writing fails at once (ENXIO), so this never
        // waits itself; with one, opening and closing hands that reader an end of file.
        const int fd = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            ::close(fd);
            m_released = true;
        }
        m_wake.wait_for(lock, kRetry, [this] { return m_done; });
    }
}
