// The real window on the real engine, playing to a sound server of the test's own
// while that server is missing or crashes: the decks' clock goes on, the engine keeps mixing, and
// the sound comes back by itself. These run in real time, a few seconds each.
#include "AudioFixtures.h"
#include "ImageButton.h"
#include "ListBox.h"
#include "MainWindow.h"
#include "PrivateSoundServer.h"
#include "RealDeckWindow.h"

#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <sndfile.h>

// When its server dies, libpulse can drop requests it had under way without freeing them: a few
// hundred bytes, once per crash.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libpulse.so\n";
}

namespace {

constexpr int kRate = AudioEngine::kDeviceRate;
constexpr double kToneHz = 1000;
// The tone plays at -20 dB (half scale at the window's master level); silence reads far below.
constexpr double kHeardDb = -40;
// How far a deck's position may be from the wall clock's seconds: the server's clock, the silent
// clock's steps and a busy machine.
constexpr double kClockTolerance = 0.3;
// After a crash the deck's clock may stand still until the output notices that the server is gone:
// at once when the connection breaks, within a second when the server hangs.
constexpr double kLongestStandstill = 2.0;
constexpr int kSampleMs = 100;

QString toneFile(const QString &name, double seconds)
{
    const QString path = fixtures::pathFor(name);
    const auto frames = static_cast<int64_t>(seconds * kRate);
    return fixtures::writeSound(path, kRate, 2, frames, fixtures::sine(kToneHz, kRate),
               SF_FORMAT_WAV | SF_FORMAT_PCM_16)
        ? path
        : QString();
}

// The program as main() builds it, on the sound device, with its playlist given through the file
// dialog.
struct Player
{
    explicit Player(const QStringList &tracks)
    {
        for (const QString &track : tracks) {
            program.add(track);
        }
        QObject::connect(window.list1->selectionModel(), &QItemSelectionModel::currentRowChanged,
            [this](const QModelIndex &current) { selected.push_back(current.row()); });
        window.showCentred();
        audio.startOutput();
    }

    bool playing() const { return program.playing(); }

    RealDeckWindow program {AudioEngine::Output::Device};
    AudioEngine &audio = program.audio();
    Форма1 &window = program.window();
    std::vector<int> selected;
};

// Positions of one deck against the wall clock, taken while the event loop runs.
struct Trace
{
    struct Point
    {
        double wall;
        double position;
    };

    explicit Trace(const Deck &deck)
        : m_deck(deck)
    {
        m_wall.start();
        take();
    }

    void take() { points.push_back({m_wall.elapsed() / 1000.0, m_deck.CurrentPosition()}); }

    // Runs the program for up to `ms`, a sample every so often, until `done` says so.
    bool runUntil(const std::function<bool()> &done, int ms)
    {
        for (int waited = 0; waited < ms; waited += kSampleMs) {
            QTest::qWait(kSampleMs);
            take();
            if (done()) {
                return true;
            }
        }
        return false;
    }
    void runFor(int ms)
    {
        runUntil([] { return false; }, ms);
    }
    double now() const { return m_wall.elapsed() / 1000.0; }

    // The deck's advance against the wall clock's from the first sample at or after `from`.
    std::pair<double, double> advanceSince(double from) const
    {
        const auto first = std::find_if(
            points.begin(), points.end(), [from](const Point &p) { return p.wall >= from; });
        if (first == points.end()) {
            return {0, 0};
        }
        return {points.back().position - first->position, points.back().wall - first->wall};
    }

    bool neverWentBack() const
    {
        return std::adjacent_find(points.begin(), points.end(), [](const Point &a, const Point &b) {
            return b.position < a.position;
        }) == points.end();
    }

    std::vector<Point> points;

private:
    const Deck &m_deck;
    QElapsedTimer m_wall;
};

} // namespace

TEST(SoundDeviceFaults, WithoutASoundServerTheDecksRunOnASilentClock)
{
    // Made and never started: this process's sound clients find no server at all.
    PrivateSoundServer absent;
    const QStringList tracks
        = {toneFile(QStringLiteral("first.wav"), 1.5), toneFile(QStringLiteral("second.wav"), 1.5)};
    ASSERT_FALSE(tracks.contains(QString()));
    Player player(tracks);
    player.window.Текст2->setText(QStringLiteral("1"));

    player.window.Изображение5_Click();
    Trace trace(*player.window.MediaPlayer1);
    EXPECT_FALSE(player.audio.playingToServer());
    ASSERT_TRUE(player.playing());

    trace.runFor(1000);
    EXPECT_NEAR(trace.points.back().position, trace.points.back().wall, kClockTolerance)
        << "the deck's position should follow the wall clock";
    EXPECT_TRUE(trace.neverWentBack());

    // The window's own timer goes on mixing: the second track takes over, and after it the
    // player stops by itself.
    EXPECT_TRUE(trace.runUntil([&player] { return !player.playing(); }, 8000))
        << "the player should have stopped after the last track";
    EXPECT_EQ(player.selected, (std::vector<int> {0, 1}));
    EXPECT_EQ(player.window.MediaPlayer2->FileName(), tracks[1]);
    RecordProperty("two_tracks_of_1_5_s_played_in_ms", static_cast<int>(trace.now() * 1000));
}

TEST(SoundDeviceFaults, TheSoundComesBackByItselfAfterTheServerCrashed)
{
    if (!PrivateSoundServer::available()) {
        GTEST_SKIP() << "pulseaudio, pactl or parec is not installed";
    }
    PrivateSoundServer server;
    ASSERT_TRUE(server.start()) << server.log().toStdString();
    // Recording from before the player opens its stream: the null sink holds back a new stream
    // for a second or two unless another one already runs.
    ASSERT_TRUE(server.startRecorder());
    const QString track = toneFile(QStringLiteral("long.wav"), 30);
    ASSERT_FALSE(track.isEmpty());
    Player player({track});
    player.window.Изображение5_Click();
    const Deck &deck = *player.window.MediaPlayer1;
    Trace before(deck);
    ASSERT_TRUE(
        before.runUntil([&server] { return server.recentToneDb(kToneHz, 0.1) > kHeardDb; }, 5000))
        << "the tone never reached the sound server";
    EXPECT_TRUE(player.audio.playingToServer());

    server.kill();
    Trace outage(deck);
    outage.runFor(2500);
    EXPECT_FALSE(player.audio.playingToServer())
        << "with the server gone the engine should run silent";
    EXPECT_TRUE(player.playing());

    ASSERT_TRUE(server.start()) << server.log().toStdString();
    ASSERT_TRUE(server.startRecorder());
    const double restarted = outage.now();
    outage.take();
    const bool back = outage.runUntil(
        [&server] { return server.recentToneDb(kToneHz, 0.1) > kHeardDb; }, 15000);
    const double backAt = outage.now();
    ASSERT_TRUE(back) << "the sound did not come back within 15 s of the server's restart";
    EXPECT_TRUE(player.audio.playingToServer());
    EXPECT_TRUE(player.playing());
    EXPECT_EQ(deck.FileName(), track);

    // The clock went on through the outage: it stood still at most until the engine noticed,
    // then ran at the wall clock's pace, silent, until the server took the sound again.
    EXPECT_TRUE(outage.neverWentBack());
    const auto [whole, wholeWall] = outage.advanceSince(0);
    EXPECT_GT(whole, wholeWall - kLongestStandstill) << "the deck's clock stood still too long";
    EXPECT_LT(whole, wholeWall + kClockTolerance);
    const auto [silent, silentWall] = outage.advanceSince(kLongestStandstill);
    EXPECT_NEAR(silent, silentWall, kClockTolerance)
        << "the deck's clock should run at the wall clock's pace while there is no server";

    // And goes on as before on the server.
    Trace after(deck);
    after.runFor(1000);
    const auto [played, playedWall] = after.advanceSince(0);
    EXPECT_NEAR(played, playedWall, kClockTolerance);
    EXPECT_GT(server.recentToneDb(kToneHz, 0.1), kHeardDb);

    RecordProperty("sound_back_after_restart_ms", static_cast<int>((backAt - restarted) * 1000));
    RecordProperty(
        "clock_behind_wall_over_outage_ms", static_cast<int>((wholeWall - whole) * 1000));
}

// A server that hangs holds nothing of the program: the window answers, the commands work on the
// silent clock, and the program ends at once.
TEST(SoundDeviceFaults, AHungServerHoldsNeitherTheWindowNorTheExit)
{
    if (!PrivateSoundServer::available()) {
        GTEST_SKIP() << "pulseaudio, pactl or parec is not installed";
    }
    PrivateSoundServer server;
    ASSERT_TRUE(server.start()) << server.log().toStdString();
    ASSERT_TRUE(server.startRecorder());
    const QString track = toneFile(QStringLiteral("hung.wav"), 30);
    ASSERT_FALSE(track.isEmpty());
    auto player = std::make_unique<Player>(QStringList {track});
    player->window.Изображение5_Click();
    Trace before(*player->window.MediaPlayer1);
    ASSERT_TRUE(
        before.runUntil([&server] { return server.recentToneDb(kToneHz, 0.1) > kHeardDb; }, 5000))
        << "the tone never reached the sound server";

    server.hang();
    // The window's own events keep coming: the longest wait between two of a 10 ms timer's
    // ticks. A held GUI thread would show as seconds; the bound leaves room for a busy machine.
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 longest = 0;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        longest = std::max(longest, clock.elapsed() - last);
        last = clock.elapsed();
    });
    probe.start(10);
    QTest::qWait(1500);
    player->window.Изображение6_Click(); // Stop
    EXPECT_FALSE(player->playing());
    QTest::qWait(300);
    player->window.Изображение5_Click(); // Play
    EXPECT_TRUE(player->playing());
    Trace during(*player->window.MediaPlayer1);
    during.runFor(1500);
    probe.stop();
    EXPECT_LT(longest, 500) << "the window stood still while the server hung";
    const auto [played, playedWall] = during.advanceSince(0.5);
    EXPECT_NEAR(played, playedWall, kClockTolerance)
        << "the deck's clock should run on the silent clock while the server hangs";

    QElapsedTimer exit;
    exit.start();
    player.reset();
    EXPECT_LT(exit.elapsed(), 1000) << "ending the program waited for the server";
    server.resume();
    RecordProperty("longest_gui_wait_ms", static_cast<int>(longest));
}
