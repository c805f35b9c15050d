#include "BackgroundWork.h"

#include <QThread>
#include <utility>

namespace {

// One for each deck, and one for a deck that has just been given another file while the work
// for the last one winds up.
constexpr int kThreads = 3;

} // namespace

BackgroundWork::BackgroundWork()
{
    m_pool.setMaxThreadCount(kThreads);
    // Below the feeders and the output: the work is ahead of need, the sound never is.
    m_pool.setThreadPriority(QThread::LowPriority);
}

BackgroundWork::~BackgroundWork()
{
    // Work not begun has nobody left to want it.
    m_held.clear();
    m_pool.clear();
    m_pool.waitForDone();
}

void BackgroundWork::run(std::function<void()> work)
{
    {
        const std::lock_guard lock(m_mutex);
        if (m_holding) {
            m_held.push_back(std::move(work));
            return;
        }
    }
    m_pool.start(std::move(work));
}

void BackgroundWork::hold()
{
    const std::lock_guard lock(m_mutex);
    m_holding = true;
}

void BackgroundWork::release()
{
    std::vector<std::function<void()>> held;
    {
        const std::lock_guard lock(m_mutex);
        m_holding = false;
        held.swap(m_held);
    }
    for (std::function<void()> &work : held) {
        m_pool.start(std::move(work));
    }
}

bool BackgroundWork::waitForIdle(int ms)
{
    return m_pool.waitForDone(ms);
}
