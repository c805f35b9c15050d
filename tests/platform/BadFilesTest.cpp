/*
 * Loads broken, mislabelled and odd files into a real deck and checks its length, its reported
 * problem and how playback ends. A table of builders feeds one parameterised test, which makes the
 * file, loads it, then plays it to its end or expects silence. Separate tests cover the reported
 * reasons and files that shrink after loading. The files share one "bad" folder, and some
 * playlists name files that other cases write there.
 */
#include "DeckRig.h"
#include "MediaOpener.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <sndfile.h>
#include <sys/stat.h>

using namespace fixtures;

namespace {

// The fixed seed gives the same bytes on each run, so a failing case can be repeated. The array
// starts uninitialized, which is fine because the loop writes each byte.
QByteArray randomBytes(qsizetype size, unsigned seed)
{
    std::mt19937 generator(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &byte : bytes) {
        byte = static_cast<char>(generator() & 0xFF);
    }
    return bytes;
}

// A file that cannot be opened gives an empty array, the same as an empty file.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Shifting makes the result independent of the machine's own byte order: 44100 is 0xAC44 and
// becomes 44 AC 00 00.
QByteArray littleEndian32(uint32_t value)
{
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i) {
        bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    return bytes;
}

// A 16-bit stereo WAV at 44.1 kHz whose header says its data runs to about 4 GB.
QByteArray wavClaiming4Gb(int frames)
{
    QByteArray data;
    for (int i = 0; i < frames; ++i) {
        // The step of 0.0627 radians a frame is a tone of about 440 Hz at this rate. The peak of
        // 8000 stays well inside 16 bits.
        const auto sample = static_cast<int16_t>(8000 * std::sin(i * 0.0627));
        for (int channel = 0; channel < 2; ++channel) {
            data.append(static_cast<char>(sample & 0xFF));
            data.append(static_cast<char>((sample >> 8) & 0xFF));
        }
    }
    QByteArray format;
    format += littleEndian32(16);
    format += QByteArray("\x01\x00\x02\x00", 4); // PCM, two channels
    format += littleEndian32(44100) + littleEndian32(44100 * 4);
    format += QByteArray("\x04\x00\x10\x00", 4); // 4 bytes a frame, 16 bits
    // The header takes 44 bytes, and its two sizes stay the same whatever is passed in frames.
    // With 44100 frames the data really holds 176400 bytes, which is one second.
    return "RIFF" + littleEndian32(0xFFFFFFF0U) + "WAVE" + "fmt " + format + "data"
        + littleEndian32(0xFFFFFFE0U) + data;
}

// The file is written once and then shared, so a test that wants to damage it must work on a copy.
// 441000 frames at 44.1 kHz make exactly ten seconds.
QString tenSecondWav()
{
    QString path = pathFor(QStringLiteral("bad/ten.wav"));
    if (!QFileInfo::exists(path)) {
        writeSound(path, 44100, 2, 441000, sine(480, 44100), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    }
    return path;
}

QString tenSecondMp3()
{
    return mp3Tone(QStringLiteral("bad/ten.mp3"), 44100, 10.0, 480);
}

QString put(const QString &name, const QByteArray &bytes)
{
    QString path = pathFor(QStringLiteral("bad/") + name);
    writeBytes(path, bytes);
    return path;
}

// 480 frames at 48 kHz last 0.01 s, the unit in which the long playlist's expected length is
// counted.
QString tinyWav()
{
    QString path = pathFor(QStringLiteral("bad/tiny.wav"));
    writeSound(path, 48000, 2, 480, constant(0.25F));
    return path;
}

constexpr double kShorterThanTen = -1; // playable, cut short: 0 < length < 10 s
// Also the length the deck must report for such a file.
constexpr double kNotPlayable = 0;

struct BadFile
{
    const char *what;
    // A function rather than a path, so that the file is made when its test runs and not while the
    // table is being built.
    std::function<QString()> make;
    double duration; // exact, or one of the two above
    bool needsLame = false;
};

class BadFiles : public testing::TestWithParam<BadFile>
{ };

} // namespace

// Every broken file goes through a real deck: it is either not playable, or it has the length it
// really plays and ends there, with position and length equal. Nothing crashes or hangs.
TEST_P(BadFiles, AreNotPlayableOrPlayWhatTheyHold)
{
    const BadFile &c = GetParam();
    // This has to come before make(), because the builders of these rows need the encoder.
    if (c.needsLame && !haveLame()) {
        GTEST_SKIP() << "lame is not installed";
    }
    const QString path = c.make();
    DeckRig rig;
    rig.deck().setFileName(path);
    // The deck keeps the name it was given even when it cannot play the file.
    EXPECT_EQ(rig.deck().FileName(), path);
    const double duration = rig.deck().Duration();
    if (c.duration == kNotPlayable) {
        EXPECT_EQ(duration, 0);
        EXPECT_NE(rig.deck().lastOpenError(), Deck::MediaProblem::None);
        rig.deck().Play();
        const std::vector<float> out = rig.render(9600);
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float s) { return s == 0.0F; }));
        // Position equal to length marks a track that has ended, as the last checks below show. A
        // file that never played must not look finished, although its length is 0.
        EXPECT_NE(rig.deck().CurrentPosition(), rig.deck().Duration());
        return;
    }
    if (c.duration == kShorterThanTen) {
        // Where a cut compressed file ends depends on its encoding, so a range is checked instead
        // of an exact length.
        EXPECT_GT(duration, 0.5);
        EXPECT_LT(duration, 9.5);
    } else {
        EXPECT_EQ(duration, c.duration);
    }
    EXPECT_EQ(rig.deck().lastOpenError(), Deck::MediaProblem::None);
    rig.deck().setVolume(0);
    rig.deck().Play();
    // The limit is one second more than the stated length, so a deck that never ends fails the
    // test instead of hanging it.
    const int64_t frames = rig.playToEnd(0, static_cast<int64_t>(duration * 48000) + 48000);
    // Rendering runs at 48000 frames a second, so the tolerance is a tenth of a second and one
    // frame.
    EXPECT_NEAR(frames, duration * 48000, 4801);
    EXPECT_EQ(rig.deck().CurrentPosition(), rig.deck().Duration());
    // Playing must not change the length that was reported at loading.
    EXPECT_EQ(rig.deck().Duration(), duration);
}

// The last argument turns each row's first field into its test name, so those texts must be unique
// and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Table, BadFiles,
    testing::Values(BadFile {"ZeroBytesMp3", [] { return put("empty.mp3", {}); }, kNotPlayable},
        BadFile {"ZeroBytesWav", [] { return put("empty.wav", {}); }, kNotPlayable},
        BadFile {"RandomBytesMp3", [] { return put("random.mp3", randomBytes(200000, 1)); },
            kNotPlayable},
        BadFile {"RandomBytesWav", [] { return put("random.wav", randomBytes(200000, 2)); },
            kNotPlayable},
        BadFile {"RandomBytesWithSyncWords",
            [] {
                QByteArray bytes = randomBytes(200000, 3);
                // Plants the two bytes that can begin an MP3 frame header at even distances and
                // leaves the rest random. Finding them regularly must not be enough to call the
                // file audio.
                for (qsizetype i = 0; i + 4 < bytes.size(); i += 417) {
                    bytes[i] = '\xFF';
                    bytes[i + 1] = '\xFB';
                }
                return put("syncs.mp3", bytes);
            },
            kNotPlayable},
        BadFile {"Id3TagOnly",
            [] {
                // The tag's size field carries seven bits a byte, so 0x20 in the third place means
                // 32 * 128 = 4096, just the zeros that follow. The length 10 is passed because the
                // literal contains zero bytes.
                return put("tag-only.mp3",
                    QByteArray("ID3\x03\x00\x00\x00\x00\x20\x00", 10) + QByteArray(4096, '\0'));
            },
            kNotPlayable},
        BadFile {"Id3TagThenRandomBytes",
            [] {
                // Here the size field says 128, so the random bytes begin exactly where audio
                // would be looked for after the tag.
                return put("tag-random.mp3",
                    QByteArray("ID3\x03\x00\x00\x00\x00\x01\x00", 10) + QByteArray(128, '\0')
                        + randomBytes(100000, 4));
            },
            kNotPlayable},
        BadFile {"Id3TagClaimingMoreThanTheFile",
            [] {
                // Four bytes of 0x7F are the largest size the field can hold, 268435455, while
                // 1000 bytes follow.
                return put("tag-huge.mp3",
                    QByteArray("ID3\x03\x00\x00\x7F\x7F\x7F\x7F", 10) + randomBytes(1000, 5));
            },
            kNotPlayable},
        BadFile {
            "RiffHeaderOnly", [] { return put("header.wav", wavClaiming4Gb(0)); }, kNotPlayable},
        BadFile {"WavHeaderClaiming4Gb", [] { return put("4gb.wav", wavClaiming4Gb(44100)); }, 1.0},
        BadFile {"TruncatedWav",
            [] {
                // The expected length takes off the 44-byte header and divides by 4 bytes a frame:
                // 206956 / 4 = 51739 frames, about 1.17 s.
                const QByteArray whole = readAll(tenSecondWav());
                return put("cut.wav", whole.left(207000));
            },
            ((207000 - 44) / 4) / 44100.0},
        BadFile {"TruncatedMp3", [] { return put("cut.mp3", readAll(tenSecondMp3()).left(96000)); },
            kShorterThanTen, true},
        // Found by the media fuzz target: libsndfile gives a cut Ogg file SF_COUNT_MAX frames.
        BadFile {"TruncatedOgg",
            [] {
                const QString whole = pathFor(QStringLiteral("bad/ten.ogg"));
                writeSound(
                    whole, 44100, 2, 441000, sine(480, 44100), SF_FORMAT_OGG | SF_FORMAT_VORBIS);
                // The cut is a share of the file because its compressed size is up to the encoder.
                const QByteArray bytes = readAll(whole);
                return put("cut.ogg", bytes.left(bytes.size() * 6 / 10));
            },
            kShorterThanTen},
        BadFile {"Mp3NamedWav", [] { return put("really-mp3.wav", readAll(tenSecondMp3())); }, 10.0,
            true},
        BadFile {
            "WavNamedMp3", [] { return put("really-wav.mp3", readAll(tenSecondWav())); }, 10.0},
        BadFile {"FloatWavFullOfNaN",
            [] {
                QString path = pathFor(QStringLiteral("bad/nan.wav"));
                // Frames cycle through NaN, infinity and 1e30, in both channels. Such samples must
                // not disturb the length, 4800 / 48000 = 0.1 s, or keep the deck from reaching its
                // end.
                writeSound(path, 48000, 2, 4800, [](int64_t f, int) {
                    return f % 3 == 0 ? NAN : (f % 3 == 1 ? INFINITY : 1e30F);
                });
                return path;
            },
            0.1},
        BadFile {"Folder",
            [] {
                // The name ends like a sound file, so the ending alone must not decide what gets
                // opened.
                QDir().mkpath(pathFor("bad/folder.mp3"));
                return pathFor("bad/folder.mp3");
            },
            kNotPlayable},
        BadFile {"Fifo",
            [] {
                // Nothing ever writes to this pipe, so an ordinary blocking open for reading would
                // wait forever.
                QString path = pathFor(QStringLiteral("bad/fifo.wav"));
                ::mkfifo(QFile::encodeName(path).constData(), 0600);
                return path;
            },
            kNotPlayable},
        BadFile {"DeviceFile", [] { return QStringLiteral("/dev/zero"); }, kNotPlayable},
        BadFile {"M3uIncludingItself", [] { return put("self.m3u", "self.m3u\n./self.m3u\n"); },
            kNotPlayable},
        BadFile {"M3uOf100000LinesNamingNothing",
            [] { return put("long-nothing.m3u", QByteArray("missing.wav\n").repeated(100000)); },
            kNotPlayable},
        BadFile {"M3uOf100000LinesNamingOneFile",
            [] {
                // The list names this file relative to its own folder, so it has to exist there
                // before the load. Of the 50000 entries, just the first kMaxEntriesPlayed count
                // towards the length.
                tinyWav();
                return put(
                    "long-tiny.m3u", QByteArray("#EXTINF:0,Tiny\ntiny.wav\n").repeated(50000));
            },
            MediaOpener::kMaxEntriesPlayed * 0.01},
        BadFile {"M3uOfHttpUrls",
            [] {
                // Entries that are web addresses are not played, so a list of nothing else has
                // nothing to play.
                return put("radio.m3u",
                    "http://127.0.0.1:9/stream\nhttps://example.invalid/a.mp3\nhttp://[::1]:9/"
                    "b.mp3\n");
            },
            kNotPlayable},
        BadFile {"M3uOfGarbage", [] { return put("garbage.m3u", randomBytes(100000, 6)); },
            kNotPlayable},
        BadFile {"M3uNamingBadFiles",
            [] {
                // Other rows write most of these files. When this row runs alone they may be
                // missing, and the expected result is the same.
                return put("bad-entries.m3u",
                    "empty.mp3\nrandom.wav\ntag-only.mp3\nfolder.mp3\nfifo.wav\n/dev/zero\n");
            },
            kNotPlayable}),
    [](const testing::TestParamInfo<BadFile> &info) { return std::string(info.param.what); });

// A deck without playable media says why, for the playlist to show.
TEST(BadFiles, TheDeckSaysWhyItCannotPlay)
{
    using Problem = Deck::MediaProblem;
    // A playlist that was read but yields nothing differs from one that is not there: the first is
    // NothingPlayable, the second NotFound. A folder exists, so it counts as NotAudio.
    const struct
    {
        const char *what;
        std::function<QString()> make;
        Problem problem;
    } cases[] = {
        {"a playable file", [] { return tinyWav(); }, Problem::None},
        {"nothing loaded", [] { return kNoMedia; }, Problem::Unloaded},
        {"a missing file", [] { return pathFor(QStringLiteral("bad/missing.mp3")); },
            Problem::NotFound},
        {"random bytes named .mp3", [] { return put("noise.mp3", randomBytes(50000, 7)); },
            Problem::NotAudio},
        {"an AAC file",
            [] {
                // The length is given because the text begins with zero bytes, which would
                // otherwise end it at once.
                return put("song.m4a", QByteArray("\0\0\0 ftypM4A ", 12) + randomBytes(4000, 8));
            },
            Problem::NotAudio},
        {"a folder",
            [] {
                QDir().mkpath(pathFor("bad/folder.mp3"));
                return pathFor("bad/folder.mp3");
            },
            Problem::NotAudio},
        {"a playlist naming nothing playable",
            [] { return put("nothing.m3u", "missing.wav\nnoise.mp3\n"); },
            Problem::NothingPlayable},
        {"an empty playlist", [] { return put("empty.m3u", {}); }, Problem::NothingPlayable},
        {"a missing playlist", [] { return pathFor(QStringLiteral("bad/gone.m3u")); },
            Problem::NotFound},
    };
    // One deck takes all the rows in turn, so each load must replace the problem left by the one
    // before. The order also matters to "nothing.m3u", which names the noise file written by an
    // earlier row.
    DeckRig rig;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        rig.deck().setFileName(c.make());
        EXPECT_EQ(rig.deck().lastOpenError(), c.problem);
    }
}

// A file that shrinks after it was opened (decoding ends before its measured end): the media ends
// where the sound does, position and length equal, and the engine never waits for an end that
// cannot come.
TEST(BadFilesWhilePlaying, DecodingThatEndsEarlyEndsTheMediaThere)
{
    struct Case
    {
        const char *what;
        std::function<QString()> source;
        bool needsLame;
    };
    const Case cases[] = {{"wav", tenSecondWav, false}, {"mp3", tenSecondMp3, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsLame && !haveLame()) {
            // Moves on instead of skipping the test, so that the WAV result still counts.
            continue;
        }
        const QString copy
            = pathFor(QStringLiteral("bad/shrinking.") + QString::fromLatin1(c.what));
        // QFile::copy() refuses to overwrite, so a copy left by an earlier run has to go first.
        QFile::remove(copy);
        ASSERT_TRUE(QFile::copy(c.source(), copy));
        DeckRig rig;
        rig.deck().setFileName(copy);
        EXPECT_EQ(rig.deck().Duration(), 10.0);
        // The cut comes after loading, when the deck has already measured ten seconds. A quarter
        // of the WAV holds about 2.5 s, well under the 4 s allowed below.
        ASSERT_TRUE(QFile::resize(copy, QFileInfo(copy).size() / 4));
        rig.deck().Play();
        const int64_t frames = rig.playToEnd(0, 11 * 48000);
        EXPECT_GT(frames, 0);
        EXPECT_LT(rig.deck().Duration(), 4.0);
        EXPECT_EQ(rig.deck().CurrentPosition(), rig.deck().Duration());
        // The length must match what was really rendered, not merely be shorter than before.
        EXPECT_NEAR(frames, rig.deck().Duration() * 48000, 4801);
    }
}

// An early end found in one file is that file's alone: after as many loads as the deck's counters
// can take, and more, an unrelated file still plays to its own end.
TEST(BadFilesWhilePlaying, AnEarlyEndFoundIsForgottenByAnyLaterLoad)
{
    // The count of loads in between; 65 535 brings a 16-bit counter back to the shrunk file's.
    constexpr int kLoadsBetween[] = {0, 1, 65535, 65536};
    for (const int loads : kLoadsBetween) {
        SCOPED_TRACE(loads);
        const QString copy = pathFor(QStringLiteral("bad/shrinking-then-other.wav"));
        QFile::remove(copy);
        ASSERT_TRUE(QFile::copy(tenSecondWav(), copy));
        // A new rig for each count, so that any counters in the deck start from the same place.
        DeckRig rig;
        rig.deck().setFileName(copy);
        ASSERT_TRUE(QFile::resize(copy, QFileInfo(copy).size() / 4));
        rig.deck().Play();
        // These are ASSERTs because the rest means nothing unless an early end was really found
        // first.
        ASSERT_GT(rig.playToEnd(0, 11 * 48000), 0);
        ASSERT_LT(rig.deck().Duration(), 4.0);
        for (int i = 0; i < loads; ++i) {
            // Loading no media counts as a load too, and needs no file. After 65535 of these, the
            // load below is number 65536, a full turn of a 16-bit counter.
            rig.deck().setFileName(kNoMedia);
            // The engine runs on meanwhile, as it does in the program, and takes up the loads.
            if (i % 4096 == 4095) {
                // Reached at i = 4095, 8191 and so on, which makes 15 times in 65535 loads and not
                // at all for 0 or 1.
                rig.render(16);
            }
        }
        rig.deck().setFileName(tenSecondWav());
        EXPECT_EQ(rig.deck().Duration(), 10.0);
        rig.deck().Play();
        // An early end wrongly carried over would stop this file near 2.5 s or change its length,
        // so both are checked after playing.
        EXPECT_NEAR(rig.playToEnd(0, 11 * 48000), 10 * 48000, 4801);
        EXPECT_EQ(rig.deck().Duration(), 10.0);
    }
}
