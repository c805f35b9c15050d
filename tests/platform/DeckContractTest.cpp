// The contract of Deck.h, held by every deck the program or its tests play with: the real deck on
// a hand-driven engine, and the fake deck every window test trusts. Then what only the real deck
// can show: its sound, to the sample.
#include "DeckPanel.h"
#include "DeckRig.h"
#include "FakeDeck.h"
#include "Mixer.h"

#include <QDir>
#include <QSlider>
#include <QToolButton>
#include <climits>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <sndfile.h>
#include <string>

using namespace fixtures;

namespace {

constexpr int kDeclick = DeckChannel::kDeclickFrames;

// Every sample different and exactly representable: any slip of one frame shows.
float pattern(int64_t frame, int channel)
{
    return static_cast<float>(frame % 4096) / 4096.0F - 0.5F + (channel == 0 ? 0.0F : 0.125F);
}

QString patternWav(const QString &name, int rate, int64_t frames)
{
    QString path = pathFor(name);
    EXPECT_TRUE(writeSound(path, rate, 2, frames, pattern));
    return path;
}

bool allZero(const std::vector<float> &samples)
{
    return std::all_of(samples.begin(), samples.end(), [](float s) { return s == 0.0F; });
}

// The media of the contract's tests, at the rate of most music: the real deck resamples it for
// its output, so its clock counts one rate in the other's frames.
constexpr int kMediaRate = 44100;
// Times the tests pass are whole frames of both rates, and exact in binary.
constexpr double kSettle = 0.0625; // past any short fade

// What cannot be played, as a user gives it.
enum class Unplayable { Unloaded, Missing, Folder, Letter, EmptyPlaylist };

// A deck put through the contract, and what the tests need around it: media to give it, time to
// pass, and what it makes heard.
class RealDeckUnderTest
{
public:
    static constexpr const char *kName = "RealDeck";

    Deck &deck() { return m_rig.deck(); }

    // A level of one half on both sides, `frames` frames of kMediaRate long.
    QString playable(const QString &name, int64_t frames)
    {
        QString path = pathFor(name);
        EXPECT_TRUE(writeSound(path, kMediaRate, 2, frames, constant(kLevel)));
        return path;
    }

    QString unplayable(Unplayable kind, const QString &name)
    {
        QString path = pathFor(name);
        switch (kind) {
        case Unplayable::Unloaded:
            return kNoMedia;
        case Unplayable::Missing:
            break;
        case Unplayable::Folder:
            QDir().mkpath(path);
            break;
        case Unplayable::Letter:
            writeText(path, QStringLiteral("This is a letter, not a sound.\n").repeated(100));
            break;
        case Unplayable::EmptyPlaylist:
            writeText(path, QString());
            break;
        }
        return path;
    }

    void pass(double seconds) { m_rig.render(frames(seconds)); }
    bool silentFor(double seconds) { return allZero(m_rig.render(frames(seconds))); }

    // The level a playing deck is heard at, in hundredths of a decibel.
    int levelHeard()
    {
        const std::vector<float> out = m_rig.render(Mixer::kBlockFrames);
        const double gain = out[out.size() - 2] / kLevel;
        return gain > 0 ? static_cast<int>(std::lround(2000 * std::log10(gain))) : INT_MIN;
    }

    void pressPlay() { panel().playButton()->click(); }
    void pressPause() { panel().pauseButton()->click(); }
    void pressStop() { panel().stopButton()->click(); }
    // The seek bar dragged to `seconds` (halfway without playable media) and let go.
    void pressSeekAt(double seconds)
    {
        const double fraction = deck().Duration() > 0 ? seconds / deck().Duration() : 0.5;
        QSlider *bar = panel().seekBar();
        bar->setSliderDown(true);
        bar->setSliderPosition(static_cast<int>(std::lround(fraction * DeckPanel::kSeekSteps)));
        bar->setSliderDown(false);
    }

private:
    static constexpr float kLevel = 0.5F;

    int64_t frames(double seconds) const { return std::llround(seconds * m_rig.rate()); }
    DeckPanel &panel() { return *qobject_cast<DeckPanel *>(deck().panel()); }

    DeckRig m_rig;
};

class FakeDeckUnderTest
{
public:
    static constexpr const char *kName = "FakeDeck";

    FakeDeckUnderTest()
        : m_deck(m_factory.factory()(&m_window))
    { }

    Deck &deck() { return *m_deck; }

    QString playable(const QString &name, int64_t frames)
    {
        QString path = QStringLiteral("/fake media/") + name;
        m_factory.library().durations.insert(path, static_cast<double>(frames) / kMediaRate);
        return path;
    }

    // The fake is told why a file cannot play, as the real deck would find it.
    QString unplayable(Unplayable kind, const QString &name)
    {
        QString path = QStringLiteral("/fake media/") + name;
        FakeMediaLibrary &library = m_factory.library();
        switch (kind) {
        case Unplayable::Unloaded:
            return kNoMedia;
        case Unplayable::Missing:
            break;
        case Unplayable::Folder:
        case Unplayable::Letter:
            library.problems.insert(path, Deck::MediaProblem::NotAudio);
            break;
        case Unplayable::EmptyPlaylist:
            library.problems.insert(path, Deck::MediaProblem::NothingPlayable);
            break;
        }
        return path;
    }

    void pass(double seconds) { fake().advance(seconds); }
    // A fake deck is heard while it plays.
    bool silentFor(double seconds)
    {
        pass(seconds);
        return !fake().isPlaying();
    }
    int levelHeard() const { return fake().volume(); }

    void pressPlay() const { fake().pressPanelPlay(); }
    void pressPause() const { fake().pressPanelPause(); }
    void pressStop() const { fake().pressPanelStop(); }
    void pressSeekAt(double seconds) { fake().pressPanelSeek(seconds); }

private:
    FakeDeck &fake() const { return *m_factory.deck(0); }

    FakeDeckFactory m_factory;
    QWidget m_window;
    std::unique_ptr<Deck> m_deck;
};

template<typename Rig>
class DeckContract : public testing::Test
{ };

struct DeckNames
{
    template<typename Rig>
    static std::string GetName(int)
    {
        return Rig::kName;
    }
};

using DecksUnderTest = testing::Types<RealDeckUnderTest, FakeDeckUnderTest>;

} // namespace

TYPED_TEST_SUITE(DeckContract, DecksUnderTest, DeckNames);

TYPED_TEST(DeckContract, ANewDeckHoldsNoneAndNothingPlayable)
{
    TypeParam rig;
    Deck &deck = rig.deck();
    EXPECT_EQ(deck.FileName(), kNoMedia);
    EXPECT_EQ(deck.Duration(), 0);
    EXPECT_EQ(deck.CurrentPosition(), -1);
    EXPECT_EQ(deck.lastOpenError(), Deck::MediaProblem::Unloaded);
    deck.Play();
    EXPECT_FALSE(deck.isPlaying());
    EXPECT_TRUE(rig.silentFor(0.125));
    EXPECT_EQ(deck.CurrentPosition(), -1);
}

TYPED_TEST(DeckContract, FileNameReadsBackExactlyWhatWasPut)
{
    TypeParam rig;
    const QString media = rig.playable(QStringLiteral("round trip.wav"), 4410);
    const QString texts[]
        = {kNoMedia, media, QString(), QStringLiteral("  "), QStringLiteral("/no/such/file.mp3"),
            QStringLiteral("relative/song.wav"), QStringLiteral("==> ") + media,
            QStringLiteral("/музыка/песня.mp3"), QStringLiteral("none"), kNoMedia};
    for (const QString &text : texts) {
        SCOPED_TRACE(text.toStdString());
        rig.deck().setFileName(text);
        EXPECT_EQ(rig.deck().FileName(), text);
        EXPECT_EQ(rig.deck().Duration() > 0, text == media);
    }
}

TYPED_TEST(DeckContract, WhatCannotPlayHasNoLengthSaysWhyAndPlayDoesNothing)
{
    struct Case
    {
        const char *name;
        Unplayable kind;
        const char *file;
        Deck::MediaProblem problem;
    };
    const Case cases[] = {
        {"NONE", Unplayable::Unloaded, "", Deck::MediaProblem::Unloaded},
        {"a missing file", Unplayable::Missing, "missing.mp3", Deck::MediaProblem::NotFound},
        {"a folder", Unplayable::Folder, "a folder.wav", Deck::MediaProblem::NotAudio},
        {"a letter", Unplayable::Letter, "letter.wav", Deck::MediaProblem::NotAudio},
        {"an empty playlist", Unplayable::EmptyPlaylist, "empty.m3u",
            Deck::MediaProblem::NothingPlayable},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TypeParam rig;
        Deck &deck = rig.deck();
        const QString good = rig.playable(QStringLiteral("before.wav"), kMediaRate);
        deck.setFileName(good);
        deck.Play();
        rig.pass(0.125);
        const QString bad = rig.unplayable(c.kind, QString::fromLatin1(c.file));
        deck.setFileName(bad);
        EXPECT_EQ(deck.FileName(), bad);
        EXPECT_EQ(deck.Duration(), 0);
        EXPECT_EQ(deck.CurrentPosition(), -1);
        EXPECT_EQ(deck.lastOpenError(), c.problem);
        EXPECT_FALSE(deck.isPlaying());
        deck.Play();
        deck.setCurrentPosition(0.5);
        // What it played fades out, never cut in the middle of a wave; then silence.
        rig.pass(kSettle);
        EXPECT_TRUE(rig.silentFor(0.25));
        EXPECT_EQ(deck.CurrentPosition(), -1);
        EXPECT_FALSE(deck.isPlaying());
        // Playable media again: nothing is wrong any more.
        deck.setFileName(good);
        EXPECT_EQ(deck.lastOpenError(), Deck::MediaProblem::None);
        EXPECT_EQ(deck.Duration(), 1.0);
    }
}

TYPED_TEST(DeckContract, OpeningGivesTheLengthAtOnceAndNeverStarts)
{
    TypeParam rig;
    Deck &deck = rig.deck();
    const QString media = rig.playable(QStringLiteral("open.wav"), 2 * kMediaRate + 17);
    deck.setFileName(media);
    EXPECT_EQ(deck.Duration(), (2.0 * kMediaRate + 17) / kMediaRate);
    EXPECT_EQ(deck.CurrentPosition(), 0.0);
    EXPECT_EQ(deck.lastOpenError(), Deck::MediaProblem::None);
    EXPECT_FALSE(deck.isPlaying());
    EXPECT_TRUE(rig.silentFor(0.25));
    EXPECT_EQ(deck.CurrentPosition(), 0.0);

    deck.Play();
    EXPECT_TRUE(deck.isPlaying());
    rig.pass(0.5);
    EXPECT_EQ(deck.CurrentPosition(), 0.5);
    // Opened again while playing: from the start, stopped.
    deck.setFileName(media);
    EXPECT_FALSE(deck.isPlaying());
    EXPECT_EQ(deck.CurrentPosition(), 0.0);
    rig.pass(kSettle);
    EXPECT_TRUE(rig.silentFor(0.25));
    EXPECT_EQ(deck.CurrentPosition(), 0.0);
}

TYPED_TEST(DeckContract, StopKeepsFileLengthAndPositionAndPlayGoesOnFromThere)
{
    TypeParam rig;
    Deck &deck = rig.deck();
    const QString media = rig.playable(QStringLiteral("stop.wav"), 2 * kMediaRate);
    deck.setFileName(media);
    deck.Play();
    rig.pass(0.25);
    deck.Stop();
    EXPECT_FALSE(deck.isPlaying());
    EXPECT_EQ(deck.CurrentPosition(), 0.25);
    rig.pass(kSettle);
    EXPECT_TRUE(rig.silentFor(0.25));
    deck.Stop();
    EXPECT_EQ(deck.CurrentPosition(), 0.25);
    EXPECT_EQ(deck.FileName(), media);
    EXPECT_EQ(deck.Duration(), 2.0);
    EXPECT_EQ(deck.lastOpenError(), Deck::MediaProblem::None);

    deck.Play();
    deck.Play(); // once is as good as twice
    rig.pass(0.5);
    EXPECT_TRUE(deck.isPlaying());
    EXPECT_EQ(deck.CurrentPosition(), 0.75);
}

TYPED_TEST(DeckContract, SettingThePositionMovesItThereAndNeverStarts)
{
    constexpr double kFrame = 1.0 / kMediaRate;
    constexpr double kFrom = 0.75;
    constexpr double kLength = 2.0;
    constexpr double kInf = std::numeric_limits<double>::infinity();
    struct Case
    {
        double set;
        double expected; // within a frame of the media
    };
    const Case cases[] = {
        {0.5, 0.5},
        {1.2345, 1.2345},
        {0, 0},
        {-3, 0},
        {-kInf, kFrom},
        {std::numeric_limits<double>::quiet_NaN(), kFrom},
        {kInf, kFrom},
        // Only playing reaches the end: a position set at or past it is just before it.
        {kLength, kLength - kFrame},
        {kLength + 5, kLength - kFrame},
        {1e300, kLength - kFrame},
    };
    TypeParam rig;
    Deck &deck = rig.deck();
    deck.setFileName(rig.playable(QStringLiteral("seek.wav"), 2 * kMediaRate));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.set);
        deck.setCurrentPosition(kFrom);
        deck.setCurrentPosition(c.set);
        EXPECT_NEAR(deck.CurrentPosition(), c.expected, kFrame);
        EXPECT_LT(deck.CurrentPosition(), deck.Duration());
        EXPECT_FALSE(deck.isPlaying());
        EXPECT_TRUE(rig.silentFor(0.125));
        EXPECT_NEAR(deck.CurrentPosition(), c.expected, kFrame);
    }
    // While playing, a new position plays on from there.
    deck.setCurrentPosition(0);
    deck.Play();
    rig.pass(0.25);
    deck.setCurrentPosition(1.0);
    EXPECT_TRUE(deck.isPlaying());
    rig.pass(0.5);
    EXPECT_TRUE(deck.isPlaying());
    EXPECT_EQ(deck.CurrentPosition(), 1.5);
}

TYPED_TEST(DeckContract, TheEndIsReachedExactlyOnceAndHeld)
{
    TypeParam rig;
    Deck &deck = rig.deck();
    deck.setFileName(rig.playable(QStringLiteral("end.wav"), kMediaRate + 17));
    deck.Play();
    // Passed in odd steps, position and length never meet before the end.
    constexpr double kStep = 997.0 / 48000;
    double passed = 0;
    while (deck.CurrentPosition() != deck.Duration()) {
        ASSERT_LT(passed, 3.0) << "the end never came";
        ASSERT_TRUE(deck.isPlaying()) << "stopped before the end, at " << deck.CurrentPosition();
        rig.pass(kStep);
        passed += kStep;
    }
    EXPECT_NEAR(passed, deck.Duration(), kStep * 1.01);
    EXPECT_FALSE(deck.isPlaying());
    // Held there: Play at the end does nothing.
    deck.Play();
    EXPECT_FALSE(deck.isPlaying());
    EXPECT_TRUE(rig.silentFor(0.125));
    EXPECT_EQ(deck.CurrentPosition(), deck.Duration());
    deck.Stop();
    EXPECT_EQ(deck.CurrentPosition(), deck.Duration());
    // A new position takes it away from the end without starting it.
    deck.setCurrentPosition(0);
    EXPECT_EQ(deck.CurrentPosition(), 0.0);
    EXPECT_TRUE(rig.silentFor(0.125));
    EXPECT_EQ(deck.CurrentPosition(), 0.0);
    deck.setCurrentPosition(deck.Duration() + 5);
    EXPECT_LT(deck.CurrentPosition(), deck.Duration());
    deck.Play();
    rig.pass(0.125);
    EXPECT_EQ(deck.CurrentPosition(), deck.Duration());
    EXPECT_FALSE(deck.isPlaying());
}

// A new deck plays at kInitialDeckVolume; a Volume outside the range is held to it, whether it
// comes while the deck is stopped or while it plays.
TYPED_TEST(DeckContract, TheVolumeIsHeldToItsRange)
{
    struct Case
    {
        int sent;
        int heard;
    };
    const Case cases[] = {
        {0, 0},
        {-100, -100},
        {kInitialDeckVolume, kInitialDeckVolume},
        {-3999, -3999},
        {-4000, -4000},
        {-4001, -4000},
        {-10000, -4000},
        {INT_MIN, -4000},
        {1, 0},
        {2500, 0},
        {INT_MAX, 0},
    };
    for (const bool playing : {false, true}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << c.sent << (playing ? " while playing" : ""));
            TypeParam rig;
            Deck &deck = rig.deck();
            deck.setFileName(rig.playable(QStringLiteral("level.wav"), 4 * kMediaRate));
            if (playing) {
                deck.Play();
                rig.pass(kSettle);
                EXPECT_EQ(rig.levelHeard(), kInitialDeckVolume);
                deck.setVolume(c.sent);
                rig.pass(1 + kSettle); // a glide takes a second
            } else {
                deck.setVolume(c.sent);
                deck.Play();
                rig.pass(kSettle);
            }
            EXPECT_EQ(rig.levelHeard(), c.heard);
        }
    }
}

// The panel's transport buttons ask the owner of the decks and never act on the deck; the seek
// bar sets the position, then tells the owner, and does nothing without playable media.
TYPED_TEST(DeckContract, ThePanelAsksTheOwnerAndTheSeekBarSeeks)
{
    TypeParam rig;
    Deck &deck = rig.deck();
    QStringList asked;
    double positionWhenTold = -2;
    const Deck::PanelRequests requests {[&] { asked << "play"; }, [&] { asked << "pause"; },
        [&] { asked << "stop"; },
        [&] {
            asked << "seeked";
            positionWhenTold = deck.CurrentPosition();
        }};
    deck.setPanelRequests(requests);
    rig.pressSeekAt(1.0);
    EXPECT_EQ(asked, QStringList {});
    EXPECT_EQ(deck.CurrentPosition(), -1);

    deck.setPanelRequests({});
    deck.setFileName(rig.playable(QStringLiteral("panel.wav"), 2 * kMediaRate));
    rig.pressPlay();
    EXPECT_FALSE(deck.isPlaying()) << "no owner asked: the button does nothing";
    rig.pressSeekAt(0.5);
    EXPECT_EQ(deck.CurrentPosition(), 0.5);

    deck.setPanelRequests(requests);
    deck.Play();
    rig.pass(0.25);
    rig.pressPause();
    rig.pressStop();
    rig.pressPlay();
    EXPECT_EQ(asked, (QStringList {"pause", "stop", "play"}));
    EXPECT_TRUE(deck.isPlaying());
    EXPECT_EQ(deck.CurrentPosition(), 0.75);

    asked.clear();
    deck.Stop();
    rig.pressSeekAt(1.5);
    EXPECT_EQ(asked, QStringList {"seeked"});
    EXPECT_EQ(positionWhenTold, 1.5);
    EXPECT_FALSE(deck.isPlaying());
}

TYPED_TEST(DeckContract, HidingTheDeckHidesItsPanel)
{
    TypeParam rig;
    ASSERT_NE(rig.deck().panel(), nullptr);
    rig.deck().setVisible(false);
    EXPECT_TRUE(rig.deck().panel()->isHidden());
    rig.deck().setVisible(true);
    EXPECT_FALSE(rig.deck().panel()->isHidden());
}

struct FormatCase
{
    const char *name;
    int format;
    int rate;
    int channels;
    int64_t frames;
    double tolerance; // of the tone's level, in dB
};

class DeckFormats : public testing::TestWithParam<FormatCase>
{ };

// Each format's length is exact to the frame, its sound comes out on both sides at the level it
// was written, and it ends exactly once, at its end.
TEST_P(DeckFormats, LengthIsExactAndItPlaysToItsEnd)
{
    const FormatCase &c = GetParam();
    const QString path = pathFor(QString::fromLatin1(c.name));
    // A 480 Hz tone on the first two channels; any further channel carries 1200 Hz, never heard.
    const Signal tone = sine(480, c.rate);
    const Signal other = sine(1200, c.rate);
    ASSERT_TRUE(writeSound(
        path, c.rate, c.channels, c.frames,
        [&](int64_t f, int ch) { return ch < 2 ? tone(f, ch) : other(f, ch); }, c.format));

    DeckRig rig;
    rig.deck().setFileName(path);
    EXPECT_EQ(rig.deck().Duration(), static_cast<double>(c.frames) / c.rate);
    EXPECT_EQ(rig.deck().CurrentPosition(), 0.0);
    rig.deck().setVolume(0);
    rig.deck().Play();
    const std::vector<float> out = rig.render(9600);
    for (int channel = 0; channel < 2; ++channel) {
        // 0.1 s from 0.1 s on: 48 whole periods of 480 Hz, past the start.
        EXPECT_NEAR(
            toDb(toneAmplitude(out, 4800, 4800, channel, 480, rig.rate())), toDb(0.5), c.tolerance);
        EXPECT_LT(toneAmplitude(out, 4800, 4800, channel, 1200, rig.rate()), 1e-3);
    }
    const int64_t expectedFrames = c.frames * rig.rate() / c.rate;
    const int64_t rendered = 9600 + rig.playToEnd(0, expectedFrames + 48000);
    EXPECT_NEAR(rendered, expectedFrames, 4801 + 64);
    EXPECT_EQ(rig.deck().CurrentPosition(), rig.deck().Duration());
    EXPECT_TRUE(allZero(rig.render(4800)));
    EXPECT_EQ(rig.deck().CurrentPosition(), rig.deck().Duration());
}

INSTANTIATE_TEST_SUITE_P(Formats, DeckFormats,
    testing::Values(FormatCase {"u8.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 8000, 1, 12345, 0.3},
        FormatCase {"s16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050, 2, 33333, 0.01},
        FormatCase {"s24.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 44100, 2, 44101, 0.01},
        FormatCase {"s32.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_32, 48000, 2, 47999, 0.01},
        FormatCase {"float96k.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 96000, 2, 96001, 0.01},
        FormatCase {"mono.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, 30000, 0.01},
        FormatCase {"quad.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, 4, 24000, 0.01},
        FormatCase {"song.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2, 40000, 0.01},
        FormatCase {"song.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 2, 40000, 0.1},
        FormatCase {"song.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 32000, 2, 32123, 0.01}),
    [](const testing::TestParamInfo<FormatCase> &info) {
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), '.', '_');
        return name;
    });

struct Mp3Case
{
    const char *test;
    const char *name;
    int rate;
    const char *bitrate;
};

class DeckMp3 : public testing::TestWithParam<Mp3Case>
{ };

// lame's own delay and padding are trimmed: a 10.000 s tone reads 10.000 s to the frame, in MPEG 1,
// 2 and 2.5, and plays for exactly that long.
TEST_P(DeckMp3, GaplessLengthIsExact)
{
    if (!haveLame()) {
        GTEST_SKIP() << "lame is not installed";
    }
    const Mp3Case &c = GetParam();
    const QString mp3 = mp3Tone(QString::fromLatin1(c.name), c.rate, 10.0, 480,
        {QStringLiteral("-b"), QString::fromLatin1(c.bitrate)});
    ASSERT_FALSE(mp3.isEmpty());
    DeckRig rig;
    rig.deck().setFileName(mp3);
    EXPECT_EQ(rig.deck().Duration(), 10.0);
    rig.deck().setVolume(0);
    rig.deck().Play();
    const std::vector<float> out = rig.render(48000);
    // lame itself gives this tone back a few tenths of a decibel low.
    EXPECT_NEAR(toDb(toneAmplitude(out, 24000, 24000, 0, 480, rig.rate())), toDb(0.5), 0.6);
    EXPECT_EQ(rig.deck().CurrentPosition(), 1.0);
    EXPECT_NEAR(48000 + rig.playToEnd(0, 11 * 48000), 480000, 4801);
    EXPECT_EQ(rig.deck().CurrentPosition(), 10.0);
}

INSTANTIATE_TEST_SUITE_P(Versions, DeckMp3,
    testing::Values(Mp3Case {"Mpeg1", "mpeg1.mp3", 44100, "192"},
        Mp3Case {"Mpeg1At48k", "mpeg1_48k.mp3", 48000, "192"},
        Mp3Case {"Mpeg2", "mpeg2.mp3", 22050, "64"}, Mp3Case {"Mpeg25", "mpeg25.mp3", 11025, "32"}),
    [](const testing::TestParamInfo<Mp3Case> &info) { return std::string(info.param.test); });

TEST(RealDeckSound, PositionMovesByExactlyTheFramesRenderedWhilePlaying)
{
    DeckRig rig;
    rig.deck().setFileName(patternWav(QStringLiteral("clock.wav"), 44100, 3 * 44100));
    rig.render(1000);
    EXPECT_EQ(rig.deck().CurrentPosition(), 0.0); // a loaded deck does not start by itself
    rig.deck().Play();
    rig.render(48000);
    EXPECT_EQ(rig.deck().CurrentPosition(), 1.0);
    rig.render(4800);
    EXPECT_EQ(rig.deck().CurrentPosition(), 48510.0 / 44100);
}

TEST(RealDeckSound, StopKeepsFileLengthAndPositionAndPlayGoesOnFromThere)
{
    const QString wav = patternWav(QStringLiteral("stop.wav"), 48000, 2 * 48000);
    DeckRig rig;
    rig.deck().setFileName(wav);
    rig.deck().setVolume(0);
    rig.deck().Play();
    rig.render(12000);
    rig.deck().Stop();
    const double stoppedAt = rig.deck().CurrentPosition();
    EXPECT_EQ(stoppedAt, 0.25);
    const std::vector<float> afterStop = rig.render(4800);
    EXPECT_EQ(rig.deck().CurrentPosition(), stoppedAt);
    EXPECT_EQ(rig.deck().FileName(), wav);
    EXPECT_EQ(rig.deck().Duration(), 2.0);
    // A short fade-out, then silence.
    EXPECT_TRUE(std::all_of(
        afterStop.begin() + 2 * kDeclick, afterStop.end(), [](float s) { return s == 0.0F; }));
    rig.deck().Play();
    const std::vector<float> resumed = rig.render(4800);
    EXPECT_EQ(rig.deck().CurrentPosition(), 0.35);
    for (int frame = kDeclick; frame < 4800; ++frame) {
        ASSERT_EQ(resumed[2 * frame], pattern(12000 + frame, 0)) << frame;
    }
}

TEST(RealDeckSound, SettingThePositionSeeksToTheFrameAndNeverStarts)
{
    DeckRig rig;
    rig.deck().setFileName(patternWav(QStringLiteral("seek.wav"), 48000, 3 * 48000));
    rig.deck().setVolume(0);
    rig.deck().setCurrentPosition(1.2345);
    EXPECT_EQ(rig.deck().CurrentPosition(), 59256.0 / 48000);
    EXPECT_TRUE(allZero(rig.render(4800)));
    EXPECT_EQ(rig.deck().CurrentPosition(), 59256.0 / 48000);
    EXPECT_FALSE(rig.realDeck().isPlaying());

    rig.deck().Play();
    std::vector<float> out = rig.render(2000);
    for (int frame = kDeclick; frame < 2000; ++frame) {
        ASSERT_EQ(out[2 * frame], pattern(59256 + frame, 0)) << frame;
        ASSERT_EQ(out[2 * frame + 1], pattern(59256 + frame, 1)) << frame;
    }
    // While playing, a new position plays on from there.
    rig.deck().setCurrentPosition(0.5);
    out = rig.render(2000);
    EXPECT_TRUE(rig.realDeck().isPlaying());
    for (int frame = kDeclick; frame < 2000; ++frame) {
        ASSERT_EQ(out[2 * frame], pattern(24000 + frame, 0)) << frame;
    }
    EXPECT_EQ(rig.deck().CurrentPosition(), (24000.0 + 2000) / 48000);
}

TEST(RealDeckSound, Mp3SeeksAreSampleExact)
{
    if (!haveLame()) {
        GTEST_SKIP() << "lame is not installed";
    }
    const QString mp3 = mp3Tone(QStringLiteral("seek48k.mp3"), 48000, 4.0, 1234.5);
    ASSERT_FALSE(mp3.isEmpty());
    DeckRig rig;
    rig.deck().setFileName(mp3);
    rig.deck().setVolume(0);
    rig.deck().Play();
    const std::vector<float> whole = rig.render(3 * 48000);
    for (const int64_t start : {int64_t {1}, int64_t {1151}, int64_t {47999}, int64_t {100003}}) {
        SCOPED_TRACE(start);
        rig.deck().Stop();
        rig.deck().setCurrentPosition(static_cast<double>(start) / 48000);
        rig.deck().Play();
        const std::vector<float> out = rig.render(4096);
        double worst = 0;
        for (int frame = kDeclick; frame < 4096; ++frame) {
            worst = std::max<double>(worst, std::abs(out[2 * frame] - whole[2 * (start + frame)]));
        }
        // One frame off would differ by up to 0.06 in this tone.
        EXPECT_LT(worst, 1e-4);
    }
}

TEST(RealDeckSound, EndingWhileTheRenderStopsMidBlockLeavesSilenceAfter)
{
    DeckRig rig;
    rig.deck().setFileName(patternWav(QStringLiteral("short.wav"), 48000, 1000));
    rig.deck().setVolume(0);
    rig.deck().Play();
    const std::vector<float> out = rig.render(3000);
    EXPECT_EQ(rig.deck().CurrentPosition(), rig.deck().Duration());
    EXPECT_EQ(out[2 * 999], pattern(999, 0));
    EXPECT_TRUE(std::all_of(out.begin() + 2000, out.end(), [](float s) { return s == 0.0F; }));
}

TEST(RealDeckSound, PathsInAnyScriptPlay)
{
    const QString path = pathFor(QStringLiteral("Музыка с пробелами/песня №1 — ♫.wav"));
    ASSERT_TRUE(writeSound(path, 48000, 2, 4800, pattern));
    DeckRig rig;
    rig.deck().setFileName(path);
    EXPECT_EQ(rig.deck().Duration(), 0.1);
}
