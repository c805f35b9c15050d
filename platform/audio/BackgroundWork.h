#pragma once

#include "AudioLibrary.h"

#include <QThreadPool>
#include <functional>
#include <mutex>
#include <vector>

// Worker threads for what the decks learn about their media in the background (the exact length
// of a long file, the entries of a playlist), so that neither the GUI thread nor a feeder waits
// for it. The work itself holds what it needs; whoever no longer wants its result cancels it
// through that, and the destructor waits only for work cut short so.
class BackgroundWork
{
public:
    BackgroundWork();
    ~BackgroundWork();

    BackgroundWork(const BackgroundWork &) = delete;
    BackgroundWork &operator=(const BackgroundWork &) = delete;

    // Any thread.
    void run(std::function<void()> work);
    // Waits until no work is left or `ms` have passed; whether none is left.
    bool waitForIdle(int ms);

    // Work given from hold() on waits until release(): a test sees what comes before it.
    void hold();
    void release();

private:
    QThreadPool m_pool;
    std::mutex m_mutex; // guards m_held, m_holding
    bool m_holding = false;
    std::vector<std::function<void()>> m_held;
};
