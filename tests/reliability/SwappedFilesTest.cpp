// Files that a second process keeps swapping for named pipes while the program reads them: a skin
// picture, a sound file, a playlist and a playlist's entry. Whatever the program finds under the
// name, it never waits for a writer: each use comes back in bounded time.
#include "DeckRig.h"
#include "ImageButton.h"
#include "TrackTitle.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace fixtures;

namespace {

constexpr int kRate = 48000;
constexpr int kUses = 300;
// One use reads one small file; on a loaded machine it still takes far less than this.
constexpr qint64 kUseLimitMs = 1000;
// A reader held in open() this long is let go, so a failing run ends instead of hanging.
constexpr std::chrono::milliseconds kPatience {2000};

QString dir()
{
    return pathFor(QStringLiteral("swapped"));
}

QString at(const QString &name)
{
    return dir() + u'/' + name;
}

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray jpegBytes()
{
    const QString path = at(QStringLiteral("picture.jpg"));
    QImage image(60, 23, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    return image.save(path, "JPEG") ? bytesOf(path) : QByteArray();
}

QByteArray wavBytes()
{
    const QString path = at(QStringLiteral("tone.wav"));
    return writeSound(path, kRate, 2, kRate / 10, constant(0.25F)) ? bytesOf(path) : QByteArray();
}

// Puts a regular file with `content` and a FIFO in turn under `path`, as fast as it can, by
// linking each to a temporary name and renaming that over `path`, until destroyed. Whoever uses
// the path says so (begin, end); a use that has lasted longer than the patience is taken for a
// reader held in open() on the FIFO, which is let go by opening the FIFO's other end.
class FifoSwapper
{
public:
    FifoSwapper(const QString &path, const QByteArray &content)
        : m_target(QFile::encodeName(path))
        , m_plain(m_target + ".plain")
        , m_fifo(m_target + ".fifo")
        , m_staged(m_target + ".staged")
    {
        ::unlink(m_fifo.constData());
        QFile plain(QFile::decodeName(m_plain));
        m_ready = plain.open(QIODevice::WriteOnly) && plain.write(content) == content.size()
            && ::mkfifo(m_fifo.constData(), 0600) == 0;
        plain.close();
        if (m_ready) {
            m_thread = std::thread([this] { run(); });
        }
    }

    ~FifoSwapper()
    {
        m_done = true;
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }

    FifoSwapper(const FifoSwapper &) = delete;
    FifoSwapper &operator=(const FifoSwapper &) = delete;

    bool ready() const { return m_ready; }
    void begin() { m_useBegan = now(); }
    void end() { m_useBegan = 0; }
    int swaps() const { return m_swaps; }

    // Waits until the name has been swapped again since `seen` swaps, for at most `limit`, so
    // every use meets the name in a state the one before did not.
    bool awaitSwapAfter(int seen, std::chrono::milliseconds limit)
    {
        std::unique_lock lock(m_mutex);
        return m_swapped.wait_for(lock, limit, [this, seen] { return m_swaps > seen; });
    }
    int readersLetGo() const { return m_readersLetGo; }

private:
    static int64_t now()
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    void put(const QByteArray &source)
    {
        ::unlink(m_staged.constData());
        if (::link(source.constData(), m_staged.constData()) == 0
            && ::rename(m_staged.constData(), m_target.constData()) == 0) {
            {
                const std::lock_guard lock(m_mutex);
                ++m_swaps;
            }
            m_swapped.notify_all();
        }
    }

    void run()
    {
        while (!m_done) {
            put(m_plain);
            put(m_fifo);
            const int64_t began = m_useBegan;
            if (began != 0 && now() - began > kPatience.count()) {
                // Without a reader a non-blocking open for writing fails at once (ENXIO).
                const int fd = ::open(m_fifo.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    ::close(fd);
                    ++m_readersLetGo;
                }
            }
        }
    }

    QByteArray m_target;
    QByteArray m_plain;
    QByteArray m_fifo;
    QByteArray m_staged;
    bool m_ready = false;
    std::atomic<bool> m_done = false;
    std::atomic<int64_t> m_useBegan = 0;
    std::mutex m_mutex;
    std::condition_variable m_swapped;
    std::atomic<int> m_swaps = 0;
    std::atomic<int> m_readersLetGo = 0;
    std::thread m_thread;
};

// What a row swaps and how the program uses it once.
struct Swapped
{
    const char *what;
    const char *name; // swapped in the test's folder
    std::function<QByteArray()> content;
    // Makes what the uses need (playlists naming the swapped file).
    std::function<void()> prepare;
    // One use: a press of a button, a load on a deck, a playlist's entry played.
    std::function<void(ImageButton &button, DeckRig &rig)> use;
};

void PrintTo(const Swapped &swapped, std::ostream *out)
{
    *out << swapped.what;
}

void click(ImageButton &button)
{
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(5, 5));
}

class SwappedFiles : public testing::TestWithParam<Swapped>
{ };

} // namespace

TEST_P(SwappedFiles, NeverHoldTheProgramInOpen)
{
    const Swapped &c = GetParam();
    ASSERT_TRUE(QDir().mkpath(dir()));
    const QByteArray content = c.content();
    ASSERT_FALSE(content.isEmpty()) << "the fixture could not be made";
    if (c.prepare) {
        c.prepare();
    }
    ImageButton button(QStringLiteral("clr"), QStringLiteral(":/art/clr.jpg"), dir(), nullptr);
    button.resize(60, 23);
    DeckRig rig(1, kRate);

    FifoSwapper swapper(at(QString::fromUtf8(c.name)), content);
    ASSERT_TRUE(swapper.ready()) << "this file system takes no FIFO";
    qint64 longestMs = 0;
    for (int i = 0; i < kUses; ++i) {
        ASSERT_TRUE(swapper.awaitSwapAfter(swapper.swaps(), kPatience))
            << "the name is no longer swapped";
        QElapsedTimer timer;
        timer.start();
        swapper.begin();
        c.use(button, rig);
        swapper.end();
        longestMs = std::max(longestMs, timer.elapsed());
        if (swapper.readersLetGo() > 0) {
            break; // each further wait would only take the patience again
        }
    }
    RecordProperty("longest_use_ms", static_cast<int>(longestMs));
    RecordProperty("swaps", swapper.swaps());
    EXPECT_EQ(swapper.readersLetGo(), 0) << "the program waited in open() for a writer";
    EXPECT_LT(longestMs, kUseLimitMs);
}

INSTANTIATE_TEST_SUITE_P(Table, SwappedFiles,
    testing::Values(Swapped {"SkinPicture", "clr_over.jpg", jpegBytes, nullptr,
                        [](ImageButton &button, DeckRig &) { click(button); }},
        Swapped {"SoundFile", "swapped.wav", wavBytes, nullptr,
            [](ImageButton &, DeckRig &rig) {
                rig.deck().setFileName(at(QStringLiteral("swapped.wav")));
            }},
        Swapped {"Playlist", "swapped.m3u", [] { return wavBytes().isEmpty() ? "" : "tone.wav\n"; },
            nullptr,
            [](ImageButton &, DeckRig &rig) {
                rig.deck().setFileName(at(QStringLiteral("swapped.m3u")));
            }},
        // The entry is opened when the playlist is measured, and again when playback reaches it.
        Swapped {"PlaylistEntry", "entry.wav", wavBytes,
            [] { writeBytes(at(QStringLiteral("names-entry.m3u")), "tone.wav\nentry.wav\n"); },
            [](ImageButton &, DeckRig &rig) {
                rig.deck().setFileName(at(QStringLiteral("names-entry.m3u")));
                rig.deck().setCurrentPosition(0.1);
                rig.deck().Play();
                rig.render(kRate / 20);
            }},
        // The desktop's media controls read the playing file's title on the GUI thread.
        Swapped {"TrackTitle", "titled.wav", wavBytes, nullptr,
            [](ImageButton &, DeckRig &) { trackTitle(at(QStringLiteral("titled.wav"))); }}),
    [](const testing::TestParamInfo<Swapped> &info) { return std::string(info.param.what); });
