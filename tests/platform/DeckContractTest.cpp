#include "DeckRig.h"

#include <QDir>
#include <cmath>
#include <gtest/gtest.h>
#include <sndfile.h>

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

} // namespace

TEST(DeckContract, ANewDeckHoldsNoneAndNothingPlayable)
{
    DeckRig rig;
    EXPECT_EQ(rig.deck().FileName(), kNoMedia);
    EXPECT_LE(rig.deck().Duration(), 0);
    EXPECT_NE(rig.deck().CurrentPosition(), rig.deck().Duration());
    rig.deck().Play();
    EXPECT_TRUE(allZero(rig.render(4800)));
}

TEST(DeckContract, FileNameReadsBackExactlyWhatWasPut)
{
    const QString wav = patternWav(QStringLiteral("round trip.wav"), 48000, 4800);
    const QString texts[] = {kNoMedia, wav, QString(), QStringLiteral("  "),
        QStringLiteral("/no/such/file.mp3"), QStringLiteral("relative/song.wav"),
        QStringLiteral("==> ") + wav, QStringLiteral("/музыка/песня.mp3"), kNoMedia};
    DeckRig rig;
    for (const QString &text : texts) {
        SCOPED_TRACE(text.toStdString());
        rig.deck().setFileName(text);
        EXPECT_EQ(rig.deck().FileName(), text);
        EXPECT_EQ(rig.deck().Duration() > 0, text == wav);
    }
}

TEST(DeckContract, WhatCannotPlayHasNoLengthAndPlayDoesNothing)
{
    const QString folder = pathFor(QStringLiteral("a folder.wav"));
    QDir().mkpath(folder);
    const QString garbage = pathFor(QStringLiteral("garbage.wav"));
    writeText(garbage, QStringLiteral("This is a letter, not a sound.\n").repeated(100));
    const QString good = patternWav(QStringLiteral("before.wav"), 48000, 48000);
    for (const QString &path :
        {kNoMedia, pathFor(QStringLiteral("missing.mp3")), folder, garbage}) {
        SCOPED_TRACE(path.toStdString());
        DeckRig rig;
        rig.deck().setFileName(good);
        rig.deck().Play();
        rig.render(4800);
        rig.deck().setFileName(path);
        EXPECT_EQ(rig.deck().Duration(), 0);
        EXPECT_NE(rig.deck().CurrentPosition(), rig.deck().Duration());
        rig.deck().Play();
        rig.deck().setCurrentPosition(0.5);
        // The sound it played fades out, never cut in the middle of a wave; then silence.
        const std::vector<float> out = rig.render(9600);
        EXPECT_TRUE(allZero({out.begin() + 2 * kDeclick, out.end()}));
        EXPECT_NE(rig.deck().CurrentPosition(), rig.deck().Duration());
        EXPECT_FALSE(rig.realDeck().isPlaying());
    }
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

TEST(DeckContract, PositionMovesByExactlyTheFramesRenderedWhilePlaying)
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

TEST(DeckContract, StopKeepsFileLengthAndPositionAndPlayGoesOnFromThere)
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

TEST(DeckContract, SettingThePositionSeeksToTheFrameAndNeverStarts)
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

TEST(DeckContract, Mp3SeeksAreSampleExact)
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

TEST(DeckContract, TheEndIsReachedExactlyOnceAndHeld)
{
    DeckRig rig;
    rig.deck().setFileName(patternWav(QStringLiteral("end.wav"), 44100, 44100 + 17));
    rig.deck().Play();
    // Rendered in odd blocks, position and length never meet before the end.
    const int64_t rendered = rig.playToEnd(0, 3 * 48000, 997);
    ASSERT_GT(rendered, 0);
    EXPECT_NEAR(rendered, (44100 + 17) * 48000 / 44100, 997);
    EXPECT_FALSE(rig.realDeck().isPlaying());
    EXPECT_EQ(rig.deck().CurrentPosition(), rig.deck().Duration());
    // Held there: Play at the end does nothing.
    rig.deck().Play();
    EXPECT_TRUE(allZero(rig.render(4800)));
    EXPECT_EQ(rig.deck().CurrentPosition(), rig.deck().Duration());
    // A new position takes it away from the end without starting it.
    rig.deck().setCurrentPosition(0);
    EXPECT_EQ(rig.deck().CurrentPosition(), 0.0);
    EXPECT_TRUE(allZero(rig.render(4800)));
    EXPECT_EQ(rig.deck().CurrentPosition(), 0.0);
    // A position set at or past the end is the last frame, never the end itself.
    for (const double past : {rig.deck().Duration(), rig.deck().Duration() + 5, 1e300}) {
        rig.deck().setCurrentPosition(past);
        EXPECT_LT(rig.deck().CurrentPosition(), rig.deck().Duration());
    }
    rig.deck().Play();
    rig.render(4800);
    EXPECT_EQ(rig.deck().CurrentPosition(), rig.deck().Duration());
}

TEST(DeckContract, EndingWhileTheRenderStopsMidBlockLeavesSilenceAfter)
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

TEST(DeckContract, PathsInAnyScriptPlay)
{
    const QString path = pathFor(QStringLiteral("Музыка с пробелами/песня №1 — ♫.wav"));
    ASSERT_TRUE(writeSound(path, 48000, 2, 4800, pattern));
    DeckRig rig;
    rig.deck().setFileName(path);
    EXPECT_EQ(rig.deck().Duration(), 0.1);
}
