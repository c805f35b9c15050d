// Media whose exact length takes a while to learn (a long MP3 without a whole tag, a long
// playlist): the deck reads a first estimate at once, and the exact length once the count in the
// background is in. The background is held where a test must see what comes before it.
#include "AudioFileOpener.h"
#include "BackgroundWork.h"
#include "DeckRig.h"
#include "MediaLength.h"

#include <QFile>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

using namespace fixtures;

namespace {

constexpr int kRate = 44100;
constexpr int kWaitMs = 20000;

// A second of tone without a tag, whose copies make long files in a moment.
QString secondOfTone()
{
    return mp3Tone(QStringLiteral("long/second.mp3"), kRate, 1.0, 440,
        {QStringLiteral("-t"), QStringLiteral("-b"), QStringLiteral("128")});
}

// Longer than a deck counts while setFileName() waits.
QString longMp3(int seconds)
{
    return concatenatedMp3(QStringLiteral("long/%1s.mp3").arg(seconds), secondOfTone(), seconds);
}

// The exact length of longMp3(seconds), found without the player's decoder: the frames of a plain
// libmpg123 decode of the second of tone, times the copies. Without a tag nothing is trimmed, at
// the ends or per copy: every MPEG frame gives its 1 152 frames.
int64_t framesOf(int seconds)
{
    return seconds * mpg123DecodedFrames(secondOfTone(), false);
}

QString shortWav(const QString &name, int64_t frames)
{
    const QString path = pathFor(QStringLiteral("long/") + name);
    return writeSound(path, kRate, 2, frames, sine(480, kRate), SF_FORMAT_WAV | SF_FORMAT_PCM_16)
        ? path
        : QString();
}

} // namespace

TEST(LongMedia, AnMp3WithoutATagReadsAnEstimateThenItsExactCount)
{
    if (!haveLame()) {
        GTEST_SKIP() << "lame is not installed";
    }
    const QString path = longMp3(60);
    ASSERT_FALSE(path.isEmpty());
    const int64_t exact = framesOf(60);
    ASSERT_GT(exact, 59 * kRate);
    DeckRig rig(1, kRate);
    rig.engine.backgroundWork().hold();
    rig.deck().setFileName(path);
    EXPECT_EQ(rig.deck().lastOpenError(), Deck::MediaProblem::None);
    EXPECT_FALSE(rig.deck().isDurationExact());
    // From the frame headers of a file of one bitrate: near, and above 0, so the deck plays.
    EXPECT_NEAR(rig.deck().Duration(), static_cast<double>(exact) / kRate, 1.0);
    rig.deck().setVolume(0);
    rig.deck().Play();
    const std::vector<float> out = rig.render(kRate / 2);
    EXPECT_GT(toneAmplitude(out, kRate / 4, kRate / 4, 0, 440, kRate), 0.25);

    rig.engine.backgroundWork().release();
    ASSERT_TRUE(rig.engine.backgroundWork().waitForIdle(kWaitMs)) << "the count never ended";
    EXPECT_TRUE(rig.deck().isDurationExact());
    EXPECT_EQ(rig.deck().Duration(), static_cast<double>(exact) / kRate);
    // What is decoded is what was counted: the end comes exactly there.
    rig.deck().setCurrentPosition(rig.deck().Duration() - 0.5);
    EXPECT_GT(rig.playToEnd(0, kRate), 0);
    EXPECT_EQ(rig.deck().CurrentPosition(), static_cast<double>(exact) / kRate);
    EXPECT_EQ(rig.deck().Duration(), static_cast<double>(exact) / kRate);
}

// A count nobody wants any more gives up and publishes nothing; a deck given another file, or
// gone, leaves its count behind safely.
TEST(LongMedia, ACancelledCountPublishesNothing)
{
    if (!haveLame()) {
        GTEST_SKIP() << "lame is not installed";
    }
    const QString path = longMp3(60);
    qint64 noScan = 0;
    const std::unique_ptr<Decoder> decoder = openAudioFile(QFile::encodeName(path), &noScan);
    ASSERT_TRUE(decoder);
    ASSERT_FALSE(decoder->lengthIsExact());
    const int64_t estimate = decoder->length();
    std::function<void()> work = decoder->takeLengthWork();
    ASSERT_TRUE(work);
    EXPECT_FALSE(decoder->takeLengthWork()) << "the count was handed out twice";
    decoder->sharedLength()->cancel();
    work();
    EXPECT_FALSE(decoder->lengthIsExact());
    EXPECT_EQ(decoder->length(), estimate);

    const QString other = shortWav(QStringLiteral("other.wav"), kRate);
    DeckRig rig(2, kRate);
    rig.engine.backgroundWork().hold();
    rig.deck(0).setFileName(path);
    rig.deck(0).setFileName(other);
    rig.deck(1).setFileName(path);
    rig.owned.pop_back();
    rig.engine.backgroundWork().release();
    ASSERT_TRUE(rig.engine.backgroundWork().waitForIdle(kWaitMs));
    EXPECT_TRUE(rig.deck(0).isDurationExact());
    EXPECT_EQ(rig.deck(0).Duration(), 1.0);
}

// A playlist too long to measure while setFileName() waits: the first entries are measured at
// once, the others in the background, and its length is their sum. Entries play back to back
// whether measured then or not, and a long MP3 in it plays to the frame it was counted to.
TEST(LongMedia, APlaylistIsMeasuredInTheBackgroundToTheSumOfItsEntries)
{
    if (!haveLame()) {
        GTEST_SKIP() << "lame is not installed";
    }
    const QString tone = longMp3(60);
    const int64_t toneFrames = framesOf(60);
    QByteArray list;
    int64_t total = 0;
    // Many more distinct files than are measured at once, each at a level of its own, then the
    // long MP3.
    constexpr int kEntries = 40;
    std::vector<int64_t> starts;
    const auto level = [](int entry) { return static_cast<float>(entry + 1) / 64; };
    for (int i = 0; i < kEntries; ++i) {
        const int64_t frames = 441 * (i + 1);
        const QString wav = pathFor(QStringLiteral("long/entry%1.wav").arg(i));
        ASSERT_TRUE(writeSound(wav, kRate, 2, frames, constant(level(i))));
        list += QFile::encodeName(wav) + '\n';
        starts.push_back(total);
        total += frames;
    }
    list += QFile::encodeName(tone) + '\n';
    total += toneFrames;
    const QString playlist = pathFor(QStringLiteral("long/list.m3u"));
    ASSERT_TRUE(writeBytes(playlist, list));

    DeckRig rig(1, kRate);
    rig.engine.backgroundWork().hold();
    rig.deck().setFileName(playlist);
    EXPECT_EQ(rig.deck().lastOpenError(), Deck::MediaProblem::None);
    EXPECT_FALSE(rig.deck().isDurationExact());
    EXPECT_GT(rig.deck().Duration(), 0);
    rig.deck().setVolume(0);
    rig.deck().Play();
    // Through all of them before the background has measured anything: back to back, each
    // exactly as long as it is.
    const std::vector<float> out = rig.render(total - toneFrames + kRate / 10);
    for (int i = 1; i < kEntries; ++i) {
        SCOPED_TRACE(i);
        const auto first = static_cast<size_t>(starts[static_cast<size_t>(i)]);
        const size_t last = first + 441 * static_cast<size_t>(i + 1) - 1;
        EXPECT_EQ(out[2 * first], level(i));
        EXPECT_EQ(out[2 * last + 1], level(i));
    }

    rig.engine.backgroundWork().release();
    ASSERT_TRUE(rig.engine.backgroundWork().waitForIdle(kWaitMs)) << "the measuring never ended";
    EXPECT_TRUE(rig.deck().isDurationExact());
    EXPECT_EQ(rig.deck().Duration(), static_cast<double>(total) / kRate);
    rig.deck().setCurrentPosition(rig.deck().Duration() - 0.5);
    rig.deck().Play();
    EXPECT_GT(rig.playToEnd(0, kRate), 0);
    EXPECT_EQ(rig.deck().CurrentPosition(), static_cast<double>(total) / kRate);
}

// Playback that reaches an entry the background has not measured yet never waits for it: the
// entry plays on, first in the list or after another, and once measured it ends exactly where it
// was counted.
TEST(LongMedia, AnEntryNotMeasuredYetPlaysOnAndEndsWhereItWasCounted)
{
    if (!haveLame()) {
        GTEST_SKIP() << "lame is not installed";
    }
    const QString tone = longMp3(60);
    const int64_t toneFrames = framesOf(60);
    const QString wav = shortWav(QStringLiteral("before.wav"), kRate / 5);
    struct Case
    {
        const char *name;
        QStringList entries;
        int64_t toneStart; // frames before the MP3
    };
    const Case cases[] = {
        {"first.m3u", {tone, wav}, 0},
        {"after-a-short-one.m3u", {wav, tone}, kRate / 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString playlist = pathFor(QStringLiteral("long/") + QString::fromLatin1(c.name));
        ASSERT_TRUE(writeText(playlist, c.entries.join(u'\n') + u'\n'));
        const int64_t total = toneFrames + kRate / 5;
        DeckRig rig(1, kRate);
        rig.engine.backgroundWork().hold();
        rig.deck().setFileName(playlist);
        ASSERT_FALSE(rig.deck().isDurationExact());
        rig.deck().setVolume(0);
        rig.deck().Play();
        const std::vector<float> out = rig.render(c.toneStart + kRate / 2);
        EXPECT_GT(toneAmplitude(
                      out, static_cast<size_t>(c.toneStart) + kRate / 4, kRate / 4, 0, 440, kRate),
            0.25);

        rig.engine.backgroundWork().release();
        ASSERT_TRUE(rig.engine.backgroundWork().waitForIdle(kWaitMs));
        EXPECT_TRUE(rig.deck().isDurationExact());
        EXPECT_EQ(rig.deck().Duration(), static_cast<double>(total) / kRate);
        // Played through to the end from where it is: the MP3 ends where it was counted.
        const int64_t left = total - c.toneStart - kRate / 2;
        const int64_t rendered = rig.playToEnd(0, left + kRate, kRate);
        EXPECT_NEAR(rendered, left, kRate);
        EXPECT_EQ(rig.deck().CurrentPosition(), static_cast<double>(total) / kRate);
    }
}
