// Named pipes whose writer holds them open and sends nothing, handed to what reads a named file on
// the GUI thread: a skin picture, a playlist and a track's title. Such a pipe opens at once, with
// O_NONBLOCK or without, and a read from it waits until the writer sends or goes; only the check
// that the file is a plain one keeps the window from waiting for that writer for ever.
#include "MediaOpener.h"
#include "SkinPicture.h"
#include "TrackTitle.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace {

constexpr int kRate = 48000;
// Refusing a pipe takes an open and an fstat; a reader held this long is waiting for the writer.
constexpr std::chrono::milliseconds kPatience {2000};

// Holds a FIFO open for writing and writes nothing. Should a reader still be waiting when the
// patience is up, the writer goes, so that reader gets an end of file and the test reports the
// wait instead of hanging.
class SilentWriter
{
public:
    explicit SilentWriter(const QString &fifo)
        : m_path(QFile::encodeName(fifo))
    {
        if (::mkfifo(m_path.constData(), 0600) != 0) {
            return;
        }
        // A writer opened without blocking needs a reader there already: one held for the
        // moment, and let go once the writer is in.
        const int reader = ::open(m_path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        m_writer = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (reader >= 0) {
            ::close(reader);
        }
    }

    ~SilentWriter()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_wake.notify_all();
        if (m_watch.joinable()) {
            m_watch.join();
        }
        if (m_writer >= 0) {
            ::close(m_writer);
        }
    }

    SilentWriter(const SilentWriter &) = delete;
    SilentWriter &operator=(const SilentWriter &) = delete;

    // Whether a reader of the pipe now would wait: a read without O_NONBLOCK would block where
    // this one says EAGAIN, and would end at once (0) with no writer.
    bool wouldHoldAReader() const
    {
        const int reader = ::open(m_path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (reader < 0) {
            return false;
        }
        char byte = 0;
        const bool held = ::read(reader, &byte, 1) < 0 && errno == EAGAIN;
        ::close(reader);
        return m_writer >= 0 && held;
    }

    // Runs `use`, the writer going if it is not back within the patience. Whether it had to.
    bool wentForAReader(const std::function<void()> &use)
    {
        m_watch = std::thread([this] {
            std::unique_lock lock(m_mutex);
            if (!m_wake.wait_for(lock, kPatience, [this] { return m_done; })) {
                m_wentEarly = true;
                ::close(std::exchange(m_writer, -1));
            }
        });
        use();
        {
            const std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_wake.notify_all();
        m_watch.join();
        return m_wentEarly;
    }

private:
    QByteArray m_path;
    int m_writer = -1;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done = false;
    bool m_wentEarly = false;
    std::thread m_watch;
};

struct Reader
{
    const char *what;
    const char *name; // of the pipe, in the test's folder
    // Reads the pipe as the program does, and whether it was refused: nothing came of it.
    std::function<bool(const QString &path)> refuses;
};

void PrintTo(const Reader &reader, std::ostream *out)
{
    *out << reader.what;
}

class SilentFifos : public testing::TestWithParam<Reader>
{ };

} // namespace

TEST_P(SilentFifos, AreRefusedWithoutWaitingForTheWriter)
{
    const Reader &c = GetParam();
    const QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QString::fromLatin1(c.name));
    SilentWriter writer(path);
    ASSERT_TRUE(writer.wouldHoldAReader()) << "the pipe and its writer could not be made";

    bool refused = false;
    QElapsedTimer timer;
    timer.start();
    const bool waited = writer.wentForAReader([&] { refused = c.refuses(path); });
    RecordProperty("refusal_ms", static_cast<int>(timer.elapsed()));
    EXPECT_FALSE(waited) << "the read waited for the writer until it went";
    EXPECT_TRUE(refused);
}

INSTANTIATE_TEST_SUITE_P(Table, SilentFifos,
    testing::Values(Reader {"SkinPicture", "add.jpg",
                        [](const QString &path) { return !loadSkinPicture(path).has_value(); }},
        // Read only as far as the size the file's status gives, 0 for a pipe: this one waits only
        // once both that bound and the plain-file check are gone.
        Reader {"Playlist", "list.m3u",
            [](const QString &path) { return MediaOpener(kRate).open(path) == nullptr; }},
        Reader {"TrackTitle", "song.mp3",
            [](const QString &path) { return trackTitle(path).isEmpty(); }}),
    [](const testing::TestParamInfo<Reader> &info) { return std::string(info.param.what); });
