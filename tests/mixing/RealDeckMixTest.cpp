// The engine driving the real decks, rendered by hand: what reaches the output follows the faders.
#include "AudioFixtures.h"
#include "BackgroundWork.h"
#include "ImageButton.h"
#include "MainWindow.h"
#include "Mp3Decoder.h"
#include "NumberRules.h"
#include "PlainFile.h"
#include "Playlist.h"
#include "RealDeckWindow.h"

#include <QLineEdit>
#include <QSlider>
#include <cmath>
#include <gtest/gtest.h>

namespace {

constexpr int kRate = 48000;
constexpr double kAmplitude = 0.5;
constexpr double kMasterGain = 13000.0 / 65535.0;
// Tones on whole 50 Hz bins, so a 20 ms window holds whole periods of each.
constexpr double kTones[] = {450, 650, 1000};
constexpr size_t kWindow = kRate / 50;

struct DeckView
{
    Deck &deck;
    QSlider &fader;
};

// The level a tone should have at the end of a rendered second: that of the deck holding it, if
// that deck was still playing then. Decks start on ticks, so a track that ended in this second
// ended either at its very end (the whole second played) or before it. NaN: not telling.
double expectedDb(const QString &tonePath, const DeckView decks[2], const double lastPosition[2])
{
    double expected = -std::numeric_limits<double>::infinity();
    for (int d = 0; d < 2; ++d) {
        const Deck &deck = decks[d].deck;
        if (deck.FileName() != tonePath || deck.CurrentPosition() <= lastPosition[d]) {
            continue;
        }
        const double playedThisSecond = deck.CurrentPosition() - lastPosition[d];
        const bool stillPlaying = deck.CurrentPosition() < deck.Duration();
        const bool endedAtTheEndOfTheSecond = std::abs(playedThisSecond - 1.0) < 1e-9;
        if (stillPlaying || endedAtTheEndOfTheSecond) {
            expected = fixtures::toDb(kAmplitude * kMasterGain) + (decks[d].fader.value() - 40);
        } else if (playedThisSecond > 1.0 - double(kWindow) / kRate) {
            expected = std::numeric_limits<double>::quiet_NaN();
        }
    }
    return expected;
}

TEST(RealDeckMix, EachTonesLevelFollowsItsFaderAtEveryTick)
{
    QStringList paths;
    for (double tone : kTones) {
        const QString path = fixtures::pathFor(QStringLiteral("mix_%1.wav").arg(tone));
        ASSERT_TRUE(fixtures::writeSound(
            path, kRate, 2, 60 * kRate, fixtures::sine(tone, kRate, kAmplitude)));
        paths << path;
    }

    RealDeckWindow player(AudioEngine::Output::HandDriven, kRate);
    AudioEngine &audio = player.audio();
    Форма1 &window = player.window();
    for (const QString &path : paths) {
        player.add(path);
    }
    const DeckView decks[2]
        = {{*window.MediaPlayer1, *window.Slider1}, {*window.MediaPlayer2, *window.Slider2}};

    player.pressPlay();
    fixtures::render(audio, kRate / 2);
    window.Часы1_Timer();

    int checkedTicks = 0;
    int fadingTicks = 0;
    for (int second = 0; second < 200 && player.playing(); ++second) {
        SCOPED_TRACE(testing::Message() << "second " << second);
        const double lastPosition[2]
            = {decks[0].deck.CurrentPosition(), decks[1].deck.CurrentPosition()};
        const std::vector<float> mix = fixtures::render(audio, kRate);
        const size_t tail = kRate - kWindow;
        for (int t = 0; t < 3; ++t) {
            const double expected = expectedDb(paths[t], decks, lastPosition);
            const double measured = fixtures::toDb(
                fixtures::toneAmplitude(mix, tail, kWindow, t % 2, kTones[t], kRate));
            if (std::isnan(expected)) {
                continue;
            }
            if (std::isinf(expected)) {
                EXPECT_LT(measured, -90) << "tone " << kTones[t] << " should be silent";
            } else {
                EXPECT_NEAR(measured, expected, 0.2) << "tone " << kTones[t];
            }
        }
        if (window.incrmode == 1) {
            ++fadingTicks;
        }
        ++checkedTicks;
        window.Часы1_Timer();
    }
    EXPECT_FALSE(player.playing()) << "the player should stop after the last track";
    EXPECT_GT(checkedTicks, 120);
    // Two fades of 25 ticks each before their hand-overs: the first starts with 24.5 s left, the
    // second with exactly 25 s.
    EXPECT_EQ(fadingTicks, 2 * 25);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(window.playlist().entryText(i).startsWith(Playlist::kMarker));
    }
}

} // namespace

// An MP3 too long to count while setFileName() waits plays at once on a first length from its
// frame headers. The Speed box never shows half of that estimate: the clamp waits for the exact
// length and writes half of it.
TEST(RealDeckMix, TheClampWaitsForTheExactLengthOfAnMp3WithoutATag)
{
    if (!fixtures::haveLame()) {
        GTEST_SKIP() << "lame is not installed";
    }
    const QString second = fixtures::mp3Tone(QStringLiteral("long/second.mp3"), 44100, 1.0, 440,
        {QStringLiteral("-t"), QStringLiteral("-b"), QStringLiteral("128")});
    const QString mp3 = fixtures::concatenatedMp3(QStringLiteral("long/40s.mp3"), second, 40);
    ASSERT_FALSE(mp3.isEmpty());
    const double exact = static_cast<double>(Mp3Decoder::count(PlainFile::open(mp3))) / 44100;
    ASSERT_LT(exact / 2, 25);

    RealDeckWindow player(AudioEngine::Output::HandDriven, kRate);
    Форма1 &window = player.window();
    player.add(mp3);
    player.add(second);
    player.audio().backgroundWork().hold();
    player.pressPlay();
    ASSERT_FALSE(window.MediaPlayer1->isDurationExact());
    for (int tick = 0; tick < 3; ++tick) {
        fixtures::render(player.audio(), kRate);
        window.Часы1_Timer();
        EXPECT_EQ(window.Текст2->text(), QStringLiteral("25"));
        EXPECT_EQ(window.incrmode, 0);
    }

    player.audio().backgroundWork().release();
    ASSERT_TRUE(player.audio().backgroundWork().waitForIdle(20000)) << "the count never ended";
    fixtures::render(player.audio(), kRate);
    window.Часы1_Timer();
    EXPECT_EQ(window.MediaPlayer1->Duration(), exact);
    EXPECT_EQ(window.Текст2->text(), formatNumber(exact / 2, QLocale::c()));
    EXPECT_EQ(window.incrmode, 0);
}
