#include <QApplication>
#include <QDir>
#include <QFile>
#include <QThreadPool>
#include <chrono>
#include <cstdio>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace {

// QtDBus keeps one thread for its connections from their first use to the end of the process,
// blocked in poll(); it goes with Qt's global objects after main() returns.
const QString kLifelongThread = QStringLiteral("QDBusConnection");

// The threads of this process other than the calling one and Qt's lifelong one, by name.
QStringList otherThreads()
{
    const QString self = QString::number(gettid());
    QStringList names;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (task == self) {
            continue;
        }
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        const QString name = comm.open(QIODevice::ReadOnly)
            ? QString::fromUtf8(comm.readAll()).trimmed()
            : QStringLiteral("?");
        if (name == kLifelongThread) {
            continue;
        }
        names << QStringLiteral("%1 (%2)").arg(name, task);
    }
    return names;
}

// Qt's threads are detached: the global thread pool's wait returns once their work is done,
// while the threads themselves are still on their way out, tearing down their stacks and
// thread-local storage. A leak check that stops the world at exit would find them half gone, so
// the process leaves only once it is down to the main thread, or says which threads stayed.
bool onlyTheMainThreadRemains()
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    QStringList others = otherThreads();
    while (!others.isEmpty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        others = otherThreads();
    }
    if (!others.isEmpty()) {
        std::fprintf(stderr, "threads still running at exit: %s\n",
            qPrintable(others.join(QStringLiteral(", "))));
    }
    return others.isEmpty();
}

} // namespace

// Widgets need an application object. The tests run on the offscreen platform unless told
// otherwise, so they need no display, not even while CTest lists them.
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    int result = 0;
    {
        QApplication app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
        // Painting and image conversion hand work to the global pool; none may outlive the tests.
        QThreadPool::globalInstance()->waitForDone();
    }
    if (!onlyTheMainThreadRemains()) {
        return 1;
    }
    return result;
}
