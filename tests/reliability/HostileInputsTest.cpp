// Hostile names and playlists handed to a real deck: each is either media that cannot be played,
// or plays exactly what it holds, and the deck opens it on the GUI thread in bounded time.
#include "AnswerProbe.h"
#include "DeckChannel.h"
#include "DeckRig.h"
#include "FifoUnblocker.h"
#include "MediaOpener.h"
#include "SanitizerBuild.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <algorithm>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace fixtures;

namespace {

constexpr int kRate = 48000;
constexpr float kLevel = 0.25F;
constexpr int64_t kToneFrames = kRate / 10;
constexpr int64_t kMp3Frames = kRate / 2;
constexpr int64_t kNotPlayable = 0;
// A deck opens what it is given on the GUI thread, so however hostile the input, it must come
// back well before anyone would call the window hung. The limit is held against what the opening
// spent itself (ownNs()). As the clock sees it, with the waits for a CPU of a machine whose every
// core is busy (the sanitizer build's openings of 150 ms of their own took up to 6.4 s), only a
// window that would be taken for hung fails.
constexpr qint64 kOpeningLimitMs = 1000;
constexpr qint64 kOpeningClockLimitMs = 20 * kOpeningLimitMs;
constexpr int kManyLines = 100000;
// Names may have 255 bytes; shorter ones make a deep path many folders deep.
constexpr qsizetype kFolderNameBytes = 200;

QString dir()
{
    return pathFor(QStringLiteral("hostile"));
}

QString at(const QString &relative)
{
    return dir() + u'/' + relative;
}

// Returns the full path, or an empty string when writing failed. The test treats an empty path as
// a broken fixture and fails, unlike an empty Made, which skips the row.
QString put(const QString &relative, const QByteArray &bytes)
{
    const QString path = at(relative);
    return writeBytes(path, bytes) ? path : QString();
}

QByteArray repeatedLines(const QByteArray &line, int count)
{
    // The last line ends in a newline too, so callers can append another entry straight after it.
    return (line + '\n').repeated(count);
}

// A tenth of a second at one constant level, so what a deck plays of it can be counted exactly.
QString tone()
{
    QString path = at(QStringLiteral("tone.wav"));
    // Written once and then reused, as many rows name this same file from their playlists.
    if (!QFileInfo::exists(path)) {
        writeSound(path, kRate, 2, kToneFrames, constant(kLevel));
    }
    return path;
}

QByteArray toneBytes()
{
    // Goes through tone(), so the file exists before it is read, whichever row runs first.
    QFile file(tone());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString toneAt(const QString &path)
{
    return writeBytes(path, toneBytes()) ? path : QString();
}

QString mp3At(const QString &path)
{
    // The encoder writes to one fixed name and the bytes are then copied to `path`, so the encoder
    // itself is not given the long or Cyrillic path under test.
    const QString source = mp3Tone(QStringLiteral("hostile/half-second.mp3"), kRate, 0.5, 440);
    QFile file(source);
    if (source.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return writeBytes(path, file.readAll()) ? path : QString();
}

// The tone under a name that is bytes, not text: QString cannot hold a name that is not UTF-8.
bool toneAtName(const QByteArray &relative)
{
    const QByteArray bytes = toneBytes();
    // Only the folder is encoded. The name is appended as raw bytes, so a byte such as 0xE9
    // reaches the file system unchanged.
    const QByteArray name = QFile::encodeName(dir()) + '/' + relative;
    const int file = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // A short write counts as failure too, since a truncated tone would play fewer frames than the
    // row expects.
    const bool written
        = file >= 0 && ::write(file, bytes.constData(), size_t(bytes.size())) == bytes.size();
    if (file >= 0) {
        ::close(file);
    }
    return written;
}

// The text in UTF-16 of the given byte order, after its byte-order mark.
QByteArray utf16(const QString &text, QSysInfo::Endian order)
{
    QByteArray bytes
        = order == QSysInfo::LittleEndian ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
    // Goes by UTF-16 code units, so a character outside the basic plane comes out as its two
    // surrogates in order. For U+0442 the bytes are 42 04 in little-endian order and 04 42 in
    // big-endian order.
    for (const QChar c : text) {
        const auto high = char(c.unicode() >> 8);
        const auto low = char(c.unicode() & 0xFF);
        bytes += order == QSysInfo::LittleEndian ? QByteArray {&low, 1} + high
                                                 : QByteArray {&high, 1} + low;
    }
    return bytes;
}

QString symlinkAt(const QString &relative, const QString &target)
{
    const QString path = at(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    // A link left by an earlier run would make the new one fail. Removing a symlink takes away the
    // link and leaves its target alone.
    QFile::remove(path);
    return QFile::link(target, path) ? path : QString();
}

QString fifoAt(const QString &relative)
{
    const QString path = at(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    // mkfifo fails if the name exists, so a leftover goes first.
    QFile::remove(path);
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0 ? path : QString();
}

// A folder under `base` whose path takes `bytes` bytes as the system sees it (UTF-8), made of names
// of `letter` and the letters after it, each well under the 255 bytes a name may take.
QString deepFolder(const QString &base, qsizetype bytes, char16_t letter = u'a')
{
    // One byte for a Latin letter, two for a Cyrillic one, so a folder name gets 200 or 100
    // letters and takes 200 bytes either way.
    const qsizetype letterBytes = QString(QChar(letter)).toUtf8().size();
    const qsizetype nameLength = kFolderNameBytes / letterBytes;
    QString path = base;
    for (int i = 0;; ++i) {
        // How many letters still fit after the separator. From a base of 100 bytes to a goal of
        // 311, the first pass has room for 210 and adds a slash and 200 letters (301 bytes), the
        // second adds a slash and 9 (311), and the third gets -1 and stops. Rounding can leave the
        // path a byte or two short of the goal, but not over it.
        const qsizetype left = (bytes - QFile::encodeName(path).size() - 1) / letterBytes;
        if (left <= 0) {
            break;
        }
        // Stepping through 26 letters gives neighbouring levels different names. Both starting
        // letters in use keep their UTF-8 length over that span, so letterBytes holds for each
        // level.
        path += u'/' + QString(std::min(left, nameLength), QChar(letter + i % 26));
    }
    return QDir().mkpath(path) ? path : QString();
}

// The deep folder that holds the files of the long-path cases: with "/tone.wav" its files come to
// 4000 characters.
QString deep()
{
    // Built on the first call and kept, so all the long-path rows share one folder; a failure is
    // kept as well, as an empty string. The goal is 4000 - 9 = 3991 bytes.
    static const QString folder
        = deepFolder(at(QStringLiteral("deep")), 4000 - qsizetype(sizeof("/tone.wav") - 1));
    return folder;
}

// Below the deep folder, two more folder names: a file there has a path longer than the system
// takes (PATH_MAX, 4096), so it is made and removed relative to open folders.
const char *const kBeyond[]
    = {"b1-xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx",
        "b2-xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"};

// What a row makes: the path to hand the deck, or nothing when this file system does not allow it.
using Made = std::optional<QString>;

Made inDeepFolder(const std::function<QString(const QString &folder)> &make)
{
    // Without the deep folder the row is skipped. If the folder exists but `make` returns an empty
    // string, the row fails instead.
    return deep().isEmpty() ? Made() : Made(make(deep()));
}

Made beyondPathMax()
{
    if (deep().isEmpty()) {
        return {};
    }
    const QByteArray bytes = toneBytes();
    const QByteArray top = QFile::encodeName(deep());
    // The deep folder's own path is still short enough to open by name. From here each step passes
    // one short name relative to an open folder, so no call sees the full path.
    int folder = ::open(top.constData(), O_DIRECTORY | O_RDONLY | O_CLOEXEC);
    for (const char *name : kBeyond) {
        ::mkdirat(folder, name, 0700);
        // The next folder is opened before its parent is closed, because the parent's descriptor
        // is what the name is looked up against. An mkdirat that fails because the folder exists
        // does no harm, as this open then succeeds. If an open fails, `folder` becomes -1, the
        // later calls fail on it too, and `written` ends up false.
        const int next = ::openat(folder, name, O_DIRECTORY | O_RDONLY | O_CLOEXEC);
        ::close(folder);
        folder = next;
    }
    const int file = ::openat(folder, "tone.wav", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const bool written
        = file >= 0 && ::write(file, bytes.constData(), size_t(bytes.size())) == bytes.size();
    if (file >= 0) {
        ::close(file);
    }
    if (folder >= 0) {
        ::close(folder);
    }
    // The full path is put together only as text for the deck; nothing here opens it.
    QString path = deep();
    for (const char *name : kBeyond) {
        path += u'/' + QString::fromLatin1(name);
    }
    path += QStringLiteral("/tone.wav");
    // The row counts only if the file was written and its path really is over 4096 characters.
    // Otherwise it would not test the limit, and it is skipped.
    return written && path.size() > 4096 ? Made(path) : Made();
}

// What the fixture folder's own clean-up cannot reach: paths longer than the system takes.
void removeBeyondPathMax()
{
    const int top
        = ::open(QFile::encodeName(deep()).constData(), O_DIRECTORY | O_RDONLY | O_CLOEXEC);
    if (top < 0) {
        return;
    }
    // Goes down first and removes on the way back, since a folder can be removed only once it is
    // empty. A level that does not exist is passed over, so this also works when no row made the
    // files.
    const int first = ::openat(top, kBeyond[0], O_DIRECTORY | O_RDONLY | O_CLOEXEC);
    if (first >= 0) {
        const int second = ::openat(first, kBeyond[1], O_DIRECTORY | O_RDONLY | O_CLOEXEC);
        if (second >= 0) {
            ::unlinkat(second, "tone.wav", 0);
            ::close(second);
        }
        ::unlinkat(first, kBeyond[1], AT_REMOVEDIR);
        ::close(first);
    }
    ::unlinkat(top, kBeyond[0], AT_REMOVEDIR);
    ::close(top);
}

// A playlist chain: each of `levels` playlists names the next, and the last names the tone.
QString chain(const QString &name, int levels)
{
    tone();
    // With three levels, name-0 names name-1, name-1 names name-2, and name-2 names the tone. The
    // table asks for kMaxNesting + 1 playlists, the longest chain expected to play, and for
    // kMaxNesting + 2, the shortest expected not to.
    for (int level = 0; level < levels; ++level) {
        const QString next = level + 1 < levels
            ? QStringLiteral("%1-%2.m3u").arg(name).arg(level + 1)
            : QStringLiteral("tone.wav");
        put(QStringLiteral("%1-%2.m3u").arg(name).arg(level), next.toUtf8() + '\n');
    }
    return at(name + QStringLiteral("-0.m3u"));
}

const QString kCyrillicFolder = QStringLiteral("Музыка с пробелами");
const QString kCyrillicTrack = QStringLiteral("Трек 1 — тон.wav");

// One row of the table: how to make the input and what the deck must then do with it. The trailing
// fields have defaults, so a plain row gives only its name, maker and frame count.
struct HostileInput
{
    // Also the test's name in GoogleTest, so it must be unique and made of letters and digits.
    const char *what;
    // Called from the test body, not when the table is built, so a row's files are made only when
    // that row runs.
    std::function<Made()> make;
    int64_t frames; // what the deck plays, at its own rate; kNotPlayable: nothing
    // The tone at its constant level makes up all the deck plays (not so for an MP3).
    bool constantLevel = true;
    // Checked before `make` is called, so without the encoder the row is skipped instead of
    // failing on an empty path.
    bool needsLame = false;
    // A FIFO the deck might wait on, released after the opening limit.
    const char *fifo = nullptr;
};

// GoogleTest finds this by argument-dependent lookup and uses it to describe the parameter;
// without it the report would show the struct's raw bytes.
void PrintTo(const HostileInput &input, std::ostream *out)
{
    *out << input.what;
}

class HostileInputs : public testing::TestWithParam<HostileInput>
{
protected:
    // Runs once after the last row, not after each, because several rows share the deep folder.
    static void TearDownTestSuite() { removeBeyondPathMax(); }
};

} // namespace

TEST_P(HostileInputs, AreNotPlayableOrPlayExactlyWhatTheyHold)
{
    const HostileInput &c = GetParam();
    if (c.needsLame && !haveLame()) {
        GTEST_SKIP() << "lame is not installed";
    }
    const Made made = c.make();
    if (!made) {
        GTEST_SKIP() << "this file system does not allow the fixture";
    }
    const QString &path = *made;
    ASSERT_FALSE(path.isEmpty()) << "the fixture could not be made";
    DeckRig rig(1, kRate);
    Deck &deck = rig.deck();
    qint64 openingMs = 0;
    qint64 openingClockMs = 0;
    {
        std::optional<FifoUnblocker> unblocker;
        if (c.fifo) {
            unblocker.emplace(
                at(QString::fromUtf8(c.fifo)), std::chrono::milliseconds(kOpeningLimitMs));
        }
        OwnTimer timer;
        timer.start();
        deck.setFileName(path);
        openingMs = timer.elapsedMs();
        openingClockMs = timer.clockMs();
        if (unblocker) {
            EXPECT_FALSE(unblocker->releasedAReader()) << "the deck waited for a writer";
        }
    }
    RecordProperty("opening_ms", static_cast<int>(openingMs));
    RecordProperty("opening_clock_ms", static_cast<int>(openingClockMs));
    EXPECT_LT(openingMs, kOpeningLimitMs);
    EXPECT_LT(openingClockMs, kOpeningClockLimitMs);
    EXPECT_EQ(deck.FileName(), path);

    deck.setVolume(0);
    if (c.frames == kNotPlayable) {
        EXPECT_EQ(deck.Duration(), 0);
        deck.Play();
        const std::vector<float> out = rig.render(kToneFrames);
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float s) { return s == 0.0F; }));
        EXPECT_NE(deck.CurrentPosition(), deck.Duration());
        return;
    }
    EXPECT_EQ(deck.Duration(), static_cast<double>(c.frames) / kRate);
    deck.Play();
    // All but the last frame: the end is the only place position and length read equal.
    std::vector<float> out = rig.render(c.frames - 1);
    EXPECT_LT(deck.CurrentPosition(), deck.Duration());
    const std::vector<float> rest = rig.render(kToneFrames);
    out.insert(out.end(), rest.begin(), rest.end());
    EXPECT_EQ(deck.CurrentPosition(), deck.Duration());

    const auto end = out.begin() + 2 * c.frames;
    EXPECT_TRUE(std::all_of(end, out.end(), [](float s) { return s == 0.0F; }))
        << "sound after the end";
    if (c.constantLevel) {
        // A start from silence fades in over a few frames, so as not to click.
        const auto faded = out.begin() + 2 * DeckChannel::kDeclickFrames;
        EXPECT_TRUE(
            std::all_of(out.begin() + 2, faded, [](float s) { return s > 0 && s < kLevel; }));
        EXPECT_EQ(std::count(faded, end, kLevel), end - faded)
            << "not exactly the tones the media holds";
    } else {
        EXPECT_GT(*std::max_element(out.begin(), end), 0.1F);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, HostileInputs,
    testing::Values(
        // Playlists that name themselves, other than by their plain name.
        HostileInput {"M3uNamingItselfByAbsolutePath",
            [] {
                // The rows call tone() first because their playlists name tone.wav, which must
                // exist by the time the deck opens the list.
                tone();
                // The entry naming the list itself must add nothing and must not stop the reading:
                // the tone after it plays once, 4800 frames.
                return put(QStringLiteral("self-absolute.m3u"),
                    QFile::encodeName(at(QStringLiteral("self-absolute.m3u"))) + "\ntone.wav\n");
            },
            kToneFrames},
        HostileInput {"M3uNamingItselfByFileUri",
            [] {
                tone();
                const QString self = at(QStringLiteral("self-uri.m3u"));
                return put(QStringLiteral("self-uri.m3u"),
                    QUrl::fromLocalFile(self).toEncoded() + "\ntone.wav\n");
            },
            kToneFrames},
        HostileInput {"M3uNamingItselfThroughASymlink",
            [] {
                tone();
                put(QStringLiteral("self-real.m3u"), "self-link.m3u\ntone.wav\n");
                return symlinkAt(
                    QStringLiteral("self-link.m3u"), at(QStringLiteral("self-real.m3u")));
            },
            kToneFrames},
        HostileInput {"M3uNamingItselfThroughASymlinkedFolder",
            [] {
                tone();
                QDir().mkpath(at(QStringLiteral("loopdir/sub")));
                // The link sits in loopdir/sub and points to "..", which is loopdir. So
                // sub/up/sub/up/list.m3u is loopdir/list.m3u again, spelled differently, and the
                // spelling could be made longer without end.
                symlinkAt(QStringLiteral("loopdir/sub/up"), QStringLiteral(".."));
                return put(
                    QStringLiteral("loopdir/list.m3u"), "sub/up/sub/up/list.m3u\n../tone.wav\n");
            },
            kToneFrames},
        HostileInput {"M3uNamingItselfThroughAHardLink",
            []() -> Made {
                tone();
                const QString path
                    = put(QStringLiteral("self-hard.m3u"), "self-hard-2.m3u\ntone.wav\n");
                // A name left by an earlier run would make link() fail and the row be skipped for
                // the wrong reason.
                QFile::remove(at(QStringLiteral("self-hard-2.m3u")));
                // Both names belong to one file and neither is a link to the other, so resolving
                // symlinks does not show that they are the same. A file system without hard links
                // skips the row.
                const bool linked
                    = ::link(QFile::encodeName(path).constData(),
                          QFile::encodeName(at(QStringLiteral("self-hard-2.m3u"))).constData())
                    == 0;
                return linked ? Made(path) : Made();
            },
            kToneFrames, true, false},
        HostileInput {"M3uOf100000LinesNamingItselfAfterATone",
            [] {
                tone();
                // The tone comes first, so the row checks that the 100000 entries after it add no
                // sound and do not hold up the opening.
                return put(QStringLiteral("self-many.m3u"),
                    "tone.wav\n" + repeatedLines("self-many.m3u", kManyLines));
            },
            kToneFrames},

        // Chains of playlists.
        HostileInput {"ChainOfThreeAcrossFolders",
            [] {
                tone();
                // Each entry is relative to the playlist that holds it, not to the first one. From
                // chain/other, ../../tone.wav is the tone in the fixture folder; read from chain
                // it would point outside that folder.
                put(QStringLiteral("chain/other/c.m3u"), "../../tone.wav\n");
                put(QStringLiteral("chain/sub/b.m3u8"), "../other/c.m3u\n");
                return put(QStringLiteral("chain/a.m3u"), "sub/b.m3u8\n");
            },
            kToneFrames},
        HostileInput {"ChainAsDeepAsIsFollowed",
            [] { return chain(QStringLiteral("at-limit"), MediaOpener::kMaxNesting + 1); },
            kToneFrames},
        HostileInput {"ChainOneDeeperThanIsFollowed",
            [] { return chain(QStringLiteral("past-limit"), MediaOpener::kMaxNesting + 2); },
            kNotPlayable},
        HostileInput {"DiamondIsNoLoop",
            [] {
                tone();
                put(QStringLiteral("diamond-left.m3u"), "tone.wav\n");
                put(QStringLiteral("diamond-right.m3u"), "diamond-left.m3u\n");
                // diamond-left.m3u is reached twice but never from within itself, so it must be
                // played both times. The tone comes once through the left list, once through the
                // right and once directly: 3 * 4800 = 14400 frames.
                return put(QStringLiteral("diamond.m3u"),
                    "diamond-left.m3u\ndiamond-right.m3u\ntone.wav\n");
            },
            3 * kToneFrames},

        // Very long playlists.
        HostileInput {"M3uOf100000CommentsThenATone",
            [] {
                tone();
                // The only track stands behind 100000 lines that name nothing, so reading must not
                // give up on the number of lines alone.
                return put(QStringLiteral("comments-then-tone.m3u"),
                    repeatedLines("#EXTINF:215,Some Artist - Some Title", kManyLines)
                        + "tone.wav\n");
            },
            kToneFrames},
        HostileInput {"M3uOfAToneThen100000DistinctMissingFiles",
            [] {
                tone();
                QByteArray text = "tone.wav\n";
                for (int i = 0; i < kManyLines; ++i) {
                    // Each name is different, so remembering that one file is missing does not
                    // help with the next.
                    text += "missing/" + QByteArray::number(i) + ".mp3\n";
                }
                return put(QStringLiteral("distinct-missing.m3u"), text);
            },
            kToneFrames},
        HostileInput {"M3uNamingAPlaylistOf100000Comments100000Times",
            [] {
                tone();
                put(QStringLiteral("only-comments.m3u"),
                    repeatedLines("#EXTINF:1,Nothing", kManyLines));
                // Read afresh for each entry, the inner list would come to 100000 * 100000 = 10
                // billion lines, far beyond what the opening limit leaves time for.
                return put(QStringLiteral("many-comment-lists.m3u"),
                    "tone.wav\n" + repeatedLines("only-comments.m3u", kManyLines));
            },
            kToneFrames, true, false},
        HostileInput {"M3uNamingAnEmptyPlaylist100000Times",
            [] {
                tone();
                put(QStringLiteral("empty-list.m3u"), {});
                // Here the tone comes after the 100000 entries, and the row expects nothing to
                // play. In the row before, the tone comes first and does play.
                return put(QStringLiteral("many-empty-lists.m3u"),
                    repeatedLines("empty-list.m3u", kManyLines) + "tone.wav\n");
            },
            kNotPlayable, true, false, nullptr},
        HostileInput {"SparseGigabyteM3uAfterATone",
            [] {
                tone();
                const QString path = put(QStringLiteral("sparse.m3u"), "tone.wav\n");
                // Growing the file adds a hole that reads as zero bytes and takes next to no disk
                // space. After the tone's line comes almost a gigabyte without a newline, which
                // must be neither read in full nor allowed to spoil the first entry.
                return QFile::resize(path, qint64(1) << 30) ? path : QString();
            },
            kToneFrames},
        HostileInput {"M3uThatIsOneLineOf3MB",
            [] { return put(QStringLiteral("one-line.m3u"), QByteArray(3 << 20, 'x') + ".wav\n"); },
            kNotPlayable},

        // Playlists that are not plain files.
        HostileInput {"FifoNamedM3u", [] { return fifoAt(QStringLiteral("pipe.m3u")); },
            kNotPlayable, true, false, "pipe.m3u"},
        HostileInput {"M3uNamingAFifoNamedM3u",
            [] {
                tone();
                fifoAt(QStringLiteral("named-pipe.m3u"));
                // The pipe has no writer, so opening it in the ordinary way would block. It must
                // be passed over and the tone behind it played.
                return put(QStringLiteral("names-a-pipe.m3u"), "named-pipe.m3u\ntone.wav\n");
            },
            kToneFrames, true, false, "named-pipe.m3u"},
        HostileInput {"M3uLinkedToDevZero",
            [] { return symlinkAt(QStringLiteral("zero.m3u"), QStringLiteral("/dev/zero")); },
            kNotPlayable},
        HostileInput {"FolderNamedM3u",
            [] {
                // The name says playlist but it is a folder, so going by the suffix alone is not
                // enough.
                QDir().mkpath(at(QStringLiteral("folder.m3u")));
                return at(QStringLiteral("folder.m3u"));
            },
            kNotPlayable},

        // Long paths.
        HostileInput {"MissingPathOf4000Characters",
            [] {
                // Takes the deep folder's path below the fixture folder and hangs it under
                // "missing", which does not exist. The result is about as long as a real deep
                // path, so the file is absent and the path is not over the system's limit.
                return at(QStringLiteral("missing")) + deep().mid(dir().size())
                    + QStringLiteral("/tone.wav");
            },
            kNotPlayable},
        HostileInput {"MissingNameOf4000Characters",
            [] { return at(QString(4000, u'n') + QStringLiteral(".mp3")); }, kNotPlayable},
        HostileInput {"MissingM3uOf100000Characters",
            [] { return at(QString(kManyLines, u'p') + QStringLiteral(".m3u")); }, kNotPlayable},
        HostileInput {"WavAtPathOf4000Characters",
            [] {
                return inDeepFolder(
                    [](const QString &deep) { return toneAt(deep + QStringLiteral("/tone.wav")); });
            },
            kToneFrames, true, false},
        HostileInput {"Mp3AtPathOf4000Characters",
            [] {
                return inDeepFolder(
                    [](const QString &deep) { return mp3At(deep + QStringLiteral("/tone.mp3")); });
            },
            kMp3Frames, false, true},
        HostileInput {"M3uAtPathOf4000CharactersNamingItsNeighbour",
            [] {
                return inDeepFolder([](const QString &deep) {
                    const QString path = deep + QStringLiteral("/tone.m3u");
                    // The tone is written before the playlist that names it, and a failure of
                    // either gives an empty path, which fails the row. The entry is short, but
                    // joined to its folder it comes to 4000 characters.
                    return !toneAt(deep + QStringLiteral("/tone.wav")).isEmpty()
                            && writeBytes(path, "tone.wav\n")
                        ? path
                        : QString();
                });
            },
            kToneFrames, true, false},
        HostileInput {"WavBeyondTheLongestPath", [] { return beyondPathMax(); }, kNotPlayable},
        HostileInput {"M3uNamingAWavBeyondTheLongestPath",
            []() -> Made {
                // Called for the file it makes: the entry must name a track that really exists, so
                // that only the length of its path keeps it from playing.
                if (!beyondPathMax()) {
                    return {};
                }
                const QString path = deep() + QStringLiteral("/beyond.m3u");
                // The entry itself is short. It goes over the limit only when joined to the
                // playlist's folder.
                return writeBytes(path, QByteArray(kBeyond[0]) + '/' + kBeyond[1] + "/tone.wav\n")
                    ? path
                    : QString();
            },
            kNotPlayable},

        // Names in Cyrillic, with spaces and other odd characters.
        HostileInput {"WavInCyrillicFolderWithSpaces",
            [] { return toneAt(at(kCyrillicFolder + u'/' + kCyrillicTrack)); }, kToneFrames},
        HostileInput {"Mp3InCyrillicFolderWithSpaces",
            [] { return mp3At(at(kCyrillicFolder + QStringLiteral("/Песня № 2 (живьём).mp3"))); },
            kMp3Frames, false, true},
        HostileInput {"CyrillicM3uNamingACyrillicTrack",
            [] {
                toneAt(at(kCyrillicFolder + u'/' + kCyrillicTrack));
                // Both the playlist's own path and the entry in it are Cyrillic, the entry in
                // UTF-8.
                return put(kCyrillicFolder + QStringLiteral("/Плейлист с пробелами.m3u"),
                    "#EXTM3U\n" + kCyrillicTrack.toUtf8() + '\n');
            },
            kToneFrames},
        HostileInput {"WavInCyrillicFoldersOf1100Bytes",
            []() -> Made {
                // The track name takes 25 bytes and its slash one, which leaves 1074 for the
                // folder. The starting letter is the Cyrillic one, two bytes each, so the path has
                // far fewer characters than bytes.
                const QString folder = deepFolder(
                    at(kCyrillicFolder), 1100 - kCyrillicTrack.toUtf8().size() - 1, u'а');
                return folder.isEmpty() ? Made() : toneAt(folder + u'/' + kCyrillicTrack);
            },
            kToneFrames, true, false},
        // Names that are not UTF-8, and playlists that are not in UTF-8 or Latin-1.
        HostileInput {"M3uNamingANameInLatin1",
            [] {
                tone();
                // The file name and the entry hold the same lone byte 0xE9, which is not valid
                // UTF-8. The deck finds the file only if that byte survives the way from the list
                // to the system.
                return toneAtName("caf\xE9.wav")
                    ? put(QStringLiteral("latin1-name.m3u"), "caf\xE9.wav\n")
                    : QString();
            },
            kToneFrames},
        HostileInput {"M3u8NamingANameInLatin1",
            [] {
                tone();
                // The suffix .m3u8 promises UTF-8, yet the entry is not, so the suffix alone
                // cannot settle how the bytes are read.
                return toneAtName("na\xEFve.wav")
                    ? put(QStringLiteral("latin1-name.m3u8"), "na\xEFve.wav\n")
                    : QString();
            },
            kToneFrames},
        HostileInput {"M3uInLatin1NamingAUtf8Name",
            [] {
                toneAt(at(QStringLiteral("déjà vu.wav")));
                // The reverse case: on disk é is the two bytes C3 A9, in the list the single byte
                // E9. The entry's bytes match no file as they stand and must be read as Latin-1
                // text first.
                return put(QStringLiteral("latin1-text.m3u"), "d\xE9j\xE0 vu.wav\n");
            },
            kToneFrames},
        HostileInput {"FileUriEscapingANameInLatin1",
            [] {
                tone();
                // %E9 stands for one raw byte, where a UTF-8 name would have %C3%A9. Unescaping
                // must give that byte back and not a replacement character.
                return toneAtName("r\xE9sum\xE9.wav") ? put(QStringLiteral("latin1-uri.m3u"),
                           QUrl::fromLocalFile(dir()).toEncoded() + "/r%E9sum%E9.wav\n")
                                                      : QString();
            },
            kToneFrames},
        HostileInput {"M3uInUtf16LittleEndian",
            [] {
                tone();
                // Every second byte of this text is zero and the lines end in CR LF, so it has to
                // be decoded by its byte-order mark before it is split into lines.
                return put(QStringLiteral("utf16le.m3u"),
                    utf16(QStringLiteral("#EXTM3U\r\ntone.wav\r\n"), QSysInfo::LittleEndian));
            },
            kToneFrames},
        HostileInput {"M3u8InUtf16BigEndianNamingACyrillicTrack",
            [] {
                toneAt(at(kCyrillicFolder + u'/' + kCyrillicTrack));
                // UTF-16 under a suffix that stands for UTF-8: the byte-order mark must win. The
                // entry also leads through a folder with spaces in its name.
                return put(QStringLiteral("utf16be.m3u8"),
                    utf16(kCyrillicFolder + u'/' + kCyrillicTrack + u'\n', QSysInfo::BigEndian));
            },
            kToneFrames},
        HostileInput {"NameWithNewlineTabAndSpaces",
            [] { return toneAt(at(QStringLiteral(" odd\nname\twith  spaces .wav"))); },
            kToneFrames}),
    [](const testing::TestParamInfo<HostileInput> &info) { return std::string(info.param.what); });
