// Long files never hold the window: Play on a 3-hour MP3 without a tag, or on a playlist of a
// thousand files, answers at once, and the deck's length reads the exact figure soon after.
// A probe pings the window from another thread as a user's clicks would, and keeps the longest
// wait. Also run on a real X server (Xvfb), as the user's window runs.
#include "AnswerProbe.h"
#include "AudioFixtures.h"
#include "BackgroundWork.h"
#include "MainWindow.h"
#include "RealDeckWindow.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QTimer>
#include <algorithm>
#include <ctime>
#include <functional>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

using namespace fixtures;

namespace {

constexpr int kRate = 44100;
// The window must answer within 50 ms, and setFileName() returns within 30 ms; the program needs
// 0 to 5 ms of it. What Play and a join's blocks spent themselves (ownNs()) is held to half that
// bound. A wait of the window's counts what the GUI thread spent of it in the same way, which
// includes any wait on a lock that it shares with a background thread the machine keeps from a
// CPU (up to 46 ms on a busy machine): it is held to the bound itself. As the clock saw it,
// queueing for a CPU included, Play is held to the bound too (a busy, yielding or sleeping hold
// of the bound's length fails it however busy the machine is, and Play itself, on a thread that
// slept before it, is let back on a CPU at once), and a wait to four times the bound (a busy
// machine kept the GUI thread from a CPU for up to 92 ms). Built with the address sanitizer, every
// memory access is checked and the program's own work takes two to three times as long: there every
// limit is twice as long.
// Play's own work there, up to 19 ms, is slowed down by a busy machine like any other work: its
// clock limit is twice as long again.
#if defined(__SANITIZE_ADDRESS__)
constexpr qint64 kBoundMs = 100;
constexpr qint64 kClockLimitMs = 2 * kBoundMs;
#else
constexpr qint64 kBoundMs = 50;
constexpr qint64 kClockLimitMs = kBoundMs;
#endif
constexpr qint64 kOwnLimitMs = kBoundMs / 2;
constexpr qint64 kAnswerLimitMs = kBoundMs;
constexpr qint64 kClockWaitLimitMs = 4 * kBoundMs;
// On a real X server the GUI thread also sleeps on the server's answers, and a busy machine keeps
// that process from a CPU too: there both limits are twice as long, and the offscreen run holds
// the program to the ones above.
qint64 onThisDisplay(qint64 limitMs)
{
    return QGuiApplication::platformName() == u"xcb" ? 2 * limitMs : limitMs;
}
constexpr int kThreeHours = 3 * 3600;
// Closing the window and the sound output, in what the process spends on a CPU meanwhile:
// counting the rest of the 3-hour file takes 0.3 s of CPU or more, which a close that waited for
// the count would spend. By the clock a loaded machine may stretch the close a good deal, and a
// close that waited for the count to be scheduled to its end would not be seen there.
constexpr qint64 kCloseCpuLimitMs = 2 * kBoundMs;
constexpr qint64 kCloseClockLimitMs = 2000;

// A second of tone without a tag, whose copies make long files in a moment.
QString secondOfTone()
{
    return mp3Tone(QStringLiteral("long/second.mp3"), kRate, 1.0, 440,
        {QStringLiteral("-t"), QStringLiteral("-b"), QStringLiteral("128")});
}

QString threeHourMp3()
{
    return concatenatedMp3(QStringLiteral("long/3h.mp3"), secondOfTone(), kThreeHours);
}

QString minuteMp3()
{
    return concatenatedMp3(QStringLiteral("long/60s.mp3"), secondOfTone(), 60);
}

// What every thread of this process has spent on a CPU so far: the program's own work, however
// busy the machine is.
qint64 processCpuMs()
{
    return cpuClockNs(CLOCK_PROCESS_CPUTIME_ID) / 1'000'000;
}

// The exact length of `copies` copies of the second of tone, found without the player's decoder:
// a plain libmpg123 decode of one copy, times the copies. Without a tag there is no encoder delay
// or padding to trim, at the ends or per copy (a tag would be trimmed once, at the ends of the
// whole): every MPEG frame gives its 1 152 frames, and the copies' frames add up. A plain decode
// of the 3-hour file gives 10 800 times the second's 46 080 frames too, but takes seconds.
int64_t framesOfCopies(int copies)
{
    return copies * mpg123DecodedFrames(secondOfTone(), false);
}

QString playlist(const QString &name, const QStringList &entries)
{
    const QString path = pathFor(QStringLiteral("long/") + name);
    return writeText(path, entries.join(u'\n') + u'\n') ? path : QString();
}

struct LongMedia
{
    const char *what;
    // The path, and the exact length in frames of kRate.
    std::function<std::pair<QString, int64_t>()> make;
    // The 3-hour MP3 must be counted within two seconds of the program's own work (the CPU time
    // of all its threads); a playlist also opens and measures its other entries first, a
    // thousand of them take a few seconds. The clock allows a busy machine five times as long.
    int exactWithinMs;
};

void PrintTo(const LongMedia &media, std::ostream *out)
{
    *out << media.what;
}

class LongFiles : public testing::TestWithParam<LongMedia>
{ };

} // namespace

TEST_P(LongFiles, PlayAnswersAtOnceAndTheExactLengthFollows)
{
    const LongMedia &c = GetParam();
    if (!haveLame()) {
        GTEST_SKIP() << "lame is not installed";
    }
    const auto [path, exactFrames] = c.make();
    ASSERT_FALSE(path.isEmpty()) << "the fixture could not be made";
    ASSERT_GT(exactFrames, 0);
    const double exact = static_cast<double>(exactFrames) / kRate;

    RealDeckWindow program(AudioEngine::Output::Device);
    program.add(path);
    program.window().showCentred();
    program.audio().startOutput();
    Deck &deck = *program.window().MediaPlayer1;

    AnswerProbe probe;
    QEventLoop loop;
    QElapsedTimer sincePlay;
    qint64 cpuAtPlayMs = 0;
    qint64 playMs = -1;
    qint64 playClockMs = -1;
    qint64 exactAfterMs = -1;
    qint64 exactAfterCpuMs = -1;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const qint64 cpuMs = processCpuMs() - cpuAtPlayMs;
        if (deck.isDurationExact()) {
            exactAfterMs = sincePlay.elapsed();
            exactAfterCpuMs = cpuMs;
            loop.quit();
        } else if (cpuMs > c.exactWithinMs || sincePlay.elapsed() > 5 * c.exactWithinMs) {
            loop.quit();
        }
    });
    QTimer::singleShot(50, &program.window(), [&] {
        sincePlay.start();
        cpuAtPlayMs = processCpuMs();
        OwnTimer play;
        play.start();
        program.pressPlay();
        playMs = play.elapsedMs();
        playClockMs = play.clockMs();
        poll.start();
    });
    loop.exec();
    // A while longer with the media playing and the engine ticking.
    QTimer::singleShot(200, &loop, &QEventLoop::quit);
    loop.exec();

    const qint64 longestMs = probe.longestWaitMs();
    const qint64 longestClockMs = probe.longestClockWaitMs();
    RecordProperty("play_ms", static_cast<int>(playMs));
    RecordProperty("play_clock_ms", static_cast<int>(playClockMs));
    RecordProperty("longest_wait_ms", static_cast<int>(longestMs));
    RecordProperty("longest_clock_wait_ms", static_cast<int>(longestClockMs));
    RecordProperty("exact_after_ms", static_cast<int>(exactAfterMs));
    RecordProperty("exact_after_cpu_ms", static_cast<int>(exactAfterCpuMs));
    EXPECT_TRUE(program.playing());
    EXPECT_GT(probe.answered(), 0);
    EXPECT_LT(longestMs, onThisDisplay(kAnswerLimitMs));
    EXPECT_LT(longestClockMs, onThisDisplay(kClockWaitLimitMs));
    EXPECT_LT(playMs, onThisDisplay(kOwnLimitMs));
    EXPECT_LT(playClockMs, onThisDisplay(kClockLimitMs));
    ASSERT_GE(exactAfterMs, 0) << "the length was still an estimate after "
                               << processCpuMs() - cpuAtPlayMs << " ms of CPU time, "
                               << sincePlay.elapsed() << " ms since Play";
    EXPECT_EQ(deck.Duration(), exact);
}

INSTANTIATE_TEST_SUITE_P(Table, LongFiles,
    testing::Values(LongMedia {"Mp3OfThreeHoursWithoutATag",
                        [] {
                            const QString mp3 = threeHourMp3();
                            return std::pair {mp3, framesOfCopies(kThreeHours)};
                        },
                        2000},
        // Distinct names of one file, so each is opened and counted on its own.
        LongMedia {"M3uOfAThousandDistinctMinuteLongMp3s",
            [] {
                const QString mp3 = minuteMp3();
                QStringList names;
                for (int i = 0; i < 1000; ++i) {
                    const QString name = pathFor(QStringLiteral("long/minute-%1.mp3").arg(i));
                    if (!QFile::exists(name)
                        && ::link(QFile::encodeName(mp3).constData(),
                               QFile::encodeName(name).constData())
                            != 0) {
                        return std::pair {QString(), int64_t {0}};
                    }
                    names << name;
                }
                return std::pair {
                    playlist(QStringLiteral("thousand.m3u"), names), 1000 * framesOfCopies(60)};
            },
            60000},
        LongMedia {"M3uOfAShortWavThenTheThreeHourMp3",
            [] {
                const QString wav = pathFor(QStringLiteral("long/short.wav"));
                const QString mp3 = threeHourMp3();
                if (!writeSound(wav, kRate, 2, kRate / 2, sine(480, kRate),
                        SF_FORMAT_WAV | SF_FORMAT_PCM_16)) {
                    return std::pair {QString(), int64_t {0}};
                }
                return std::pair {playlist(QStringLiteral("join.m3u"), {wav, mp3}),
                    kRate / 2 + framesOfCopies(kThreeHours)};
            },
            5000}),
    [](const testing::TestParamInfo<LongMedia> &info) { return std::string(info.param.what); });

// At the join of a short entry and a 3-hour MP3 the feeder only opens the MP3: counting it there
// would keep the feeder from the ring for the better part of a second while less than that is
// queued. Either the count in the background was done long before, or, when the join comes first,
// the MP3 plays on until its count comes in. Rendered by hand, every block of a tenth of a second,
// the join's included, is fed within a small part of that.
class PlaylistJoins : public testing::TestWithParam<bool>
{ };

TEST_P(PlaylistJoins, CostTheFeederNoCount)
{
    const bool countedFirst = GetParam();
    if (!haveLame()) {
        GTEST_SKIP() << "lame is not installed";
    }
    const QString wav = pathFor(QStringLiteral("long/join.wav"));
    ASSERT_TRUE(
        writeSound(wav, kRate, 2, kRate / 5, sine(480, kRate), SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    const QString list = playlist(QStringLiteral("join-by-hand.m3u"), {wav, threeHourMp3()});
    AudioEngine engine(AudioEngine::Output::HandDriven, kRate);
    QWidget window;
    std::unique_ptr<Deck> deck = engine.makeDeck(&window);
    if (!countedFirst) {
        engine.backgroundWork().hold();
    }
    deck->setFileName(list);
    if (countedFirst) {
        ASSERT_TRUE(engine.backgroundWork().waitForIdle(60000)) << "the measuring never ended";
        ASSERT_TRUE(deck->isDurationExact());
    }
    deck->setVolume(0);
    deck->Play();
    qint64 longestMs = 0;
    qint64 longestClockMs = 0;
    std::vector<float> last;
    for (int block = 0; block < 10; ++block) {
        // The feeder runs on this thread here, so the block's own time is the feeder's too.
        OwnTimer took;
        took.start();
        last = render(engine, kRate / 10);
        longestMs = std::max(longestMs, took.elapsedMs());
        longestClockMs = std::max(longestClockMs, took.clockMs());
    }
    engine.backgroundWork().release();
    RecordProperty("longest_block_ms", static_cast<int>(longestMs));
    RecordProperty("longest_block_clock_ms", static_cast<int>(longestClockMs));
    EXPECT_EQ(deck->CurrentPosition(), 1.0);
    EXPECT_GT(toneAmplitude(last, 0, kRate / 10, 0, 440, kRate), 0.25) << "the MP3 is not heard";
    EXPECT_LT(longestMs, kOwnLimitMs);
    EXPECT_LT(longestClockMs, kClockLimitMs);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PlaylistJoins, testing::Bool(), [](const testing::TestParamInfo<bool> &info) {
        return std::string(info.param ? "CountedBefore" : "ComingBeforeTheCount");
    });

// The program ends at once when it is closed while a 3-hour MP3 is still being counted: the count
// gives up rather than holding the exit for the better part of a second.
TEST(LongFiles, ClosingDuringACountEndsAtOnce)
{
    if (!haveLame()) {
        GTEST_SKIP() << "lame is not installed";
    }
    const QString mp3 = threeHourMp3();
    ASSERT_FALSE(mp3.isEmpty());
    auto program = std::make_unique<RealDeckWindow>(AudioEngine::Output::Device);
    program->add(mp3);
    program->window().showCentred();
    program->audio().startOutput();
    program->pressPlay();
    ASSERT_FALSE(program->window().MediaPlayer1->isDurationExact()) << "counted already";
    QElapsedTimer took;
    took.start();
    const qint64 cpuBefore = processCpuMs();
    program.reset();
    const qint64 cpuMs = processCpuMs() - cpuBefore;
    RecordProperty("close_ms", static_cast<int>(took.elapsed()));
    RecordProperty("close_cpu_ms", static_cast<int>(cpuMs));
    EXPECT_LT(cpuMs, kCloseCpuLimitMs) << "the close went on counting";
    EXPECT_LT(took.elapsed(), kCloseClockLimitMs);
}
