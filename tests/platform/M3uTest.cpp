/*
 * Checks M3U playlists at two levels: how their bytes become paths, and how a deck plays the
 * sounds those paths name. The parser tests pass byte strings straight to m3u_parser and compare
 * the paths, so the sounds they name need not exist. The M3uMediaTest cases work on disk: the
 * suite set-up writes short constant-level sounds, list() puts playlists beside them, and a
 * DeckRig opens a playlist as one file. Known lengths and levels then let a duration or a single
 * sample tell which entries were played, and in what order.
 */
#include "DeckRig.h"
#include "M3uParser.h"
#include "MediaOpener.h"

#include <QDir>
#include <QFile>
#include <QUrl>
#include <gtest/gtest.h>

using namespace fixtures;
using m3u_parser::Encoding;

TEST(M3uParser, ReadsLocalEntriesOnly)
{
    struct Case
    {
        const char *what;
        // The UTF-16 contents hold zero bytes, so they are built with an explicit size; a plain
        // literal would end at the first zero. The little-endian one is a 2-byte mark plus 14
        // two-byte units, hence 30. Its digit 3 is spelled \x33 because "\0" followed by a plain 3
        // would be read as one octal escape.
        QByteArray content;
        // A byte order mark outranks this value: the two UTF-16 cases pass different encodings and
        // both must still be decoded as UTF-16.
        Encoding encoding;
        QStringList expected;
    };
    // Relative entries are resolved against this folder and dot segments folded, so
    // "../up/two.mp3" becomes "/up/two.mp3".
    const QString base = QStringLiteral("/lists");
    const Case cases[] = {
        {"plain lines", "/a/one.mp3\n/a/two.wav\n", Encoding::Utf8OrLatin1,
            {"/a/one.mp3", "/a/two.wav"}},
        {"comments, EXTINF and blank lines",
            "#EXTM3U\n#EXTINF:123,Artist - Title\n/a/one.mp3\n\n  \n# x\n", Encoding::Utf8OrLatin1,
            {"/a/one.mp3"}},
        {"CRLF", "/a/one.mp3\r\n/a/two.mp3\r\n", Encoding::Utf8OrLatin1,
            {"/a/one.mp3", "/a/two.mp3"}},
        {"backslashes", "music\\sub\\one.mp3\r\n", Encoding::Utf8OrLatin1,
            {"/lists/music/sub/one.mp3"}},
        {"relative to the playlist", "one.mp3\n../up/two.mp3\n./three.mp3\n",
            Encoding::Utf8OrLatin1, {"/lists/one.mp3", "/up/two.mp3", "/lists/three.mp3"}},
        {"file URIs",
            "file:///a/with%20space.mp3\nFILE:///b/%D0%BF.mp3\nfile://localhost/c/d.mp3\nfile://"
            "server/share/e.mp3\n",
            Encoding::Utf8OrLatin1, {"/a/with space.mp3", QStringLiteral("/b/п.mp3"), "/c/d.mp3"}},
        {"network addresses are dropped",
            "http://radio.example/stream\nhttps://x.example/a.mp3\nmms://x/y\nrtsp://x/y\n/a/"
            "local.mp3\n",
            Encoding::Utf8OrLatin1, {"/a/local.mp3"}},
        {"UTF-8 byte order mark", "\xEF\xBB\xBF/a/one.mp3\n", Encoding::Utf8, {"/a/one.mp3"}},
        {"UTF-8 in .m3u", "/a/\xD0\x9F\xD0\xB5\xD1\x81\xD0\xBD\xD1\x8F.mp3\n",
            Encoding::Utf8OrLatin1, {QStringLiteral("/a/Песня.mp3")}},
        {"Latin-1 in .m3u", "/a/caf\xE9.mp3\n", Encoding::Utf8OrLatin1,
            {QStringLiteral("/a/café.mp3")}},
        {"invalid UTF-8 in .m3u8 stays UTF-8", "/a/caf\xE9.mp3\n", Encoding::Utf8,
            {QStringLiteral("/a/caf\uFFFD.mp3")}},
        {"no final newline", "/a/one.mp3", Encoding::Utf8OrLatin1, {"/a/one.mp3"}},
        {"UTF-16 little-endian with its mark",
            QByteArray("\xFF\xFE/\0a\0/\0\x1F\x04.\0m\0p\0\x33\0\r\0\n\0#\0x\0\n\0b\0", 30),
            Encoding::Utf8, {QStringLiteral("/a/\u041F.mp3"), "/lists/b"}},
        {"UTF-16 big-endian with its mark",
            QByteArray("\xFE\xFF\0/\0a\0/\x04\x1F\0.\0m\0p\0\x33\0\n", 20), Encoding::Utf8OrLatin1,
            {QStringLiteral("/a/\u041F.mp3")}},
        // Found by the m3u fuzz target: a leading ':' made a Qt resource path of the entry.
        {"names that start with a colon", ":one.mp3\r\n:/art/add.jpg\n", Encoding::Utf8,
            {"/lists/:one.mp3", "/lists/:/art/add.jpg"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(m3u_parser::parse(c.content, c.encoding, base), c.expected);
    }
    // The last argument caps the result: of three entries the first two are kept, in order.
    EXPECT_EQ(m3u_parser::parse("a\nb\nc\n", Encoding::Utf8, base, 2),
        (QStringList {"/lists/a", "/lists/b"}));
}

// A line's own bytes name a file where the text the playlist is read as would name another: a
// name that is not UTF-8 is played from where it is on disk.
TEST(M3uParser, GivesALineItsOwnBytesWhereTheTextNamesAnotherFile)
{
    struct Case
    {
        const char *what;
        QByteArray content;
        Encoding encoding;
        QString path;
        // Where set, it is the byte base folder joined with the line's raw name. The byte E9 reads
        // as é in one encoding and as U+FFFD in the other, yet both cases expect the same own
        // name.
        QByteArray ownName; // empty: the text's name is the line's own
    };
    const Case cases[] = {
        {"UTF-8", "caf\xC3\xA9.wav\n", Encoding::Utf8OrLatin1,
            QStringLiteral("/l\u00E9/caf\u00E9.wav"), {}},
        {"Latin-1 in .m3u", "caf\xE9.wav\n", Encoding::Utf8OrLatin1,
            QStringLiteral("/l\u00E9/caf\u00E9.wav"), "/l\xC3\xA9/caf\xE9.wav"},
        {"not UTF-8 in .m3u8", "caf\xE9.wav\n", Encoding::Utf8,
            QStringLiteral("/l\u00E9/caf\uFFFD.wav"), "/l\xC3\xA9/caf\xE9.wav"},
        {"absolute, with backslashes and dot segments", "\\x\\.\\y\\..\\caf\xE9.wav \r\n",
            Encoding::Utf8OrLatin1, QStringLiteral("/x/caf\u00E9.wav"), "/x/caf\xE9.wav"},
        {"file URI escaping a byte that is not UTF-8", "file:///m/caf%E9.wav\n",
            Encoding::Utf8OrLatin1, QStringLiteral("/m/caf\uFFFD.wav"), "/m/caf\xE9.wav"},
        {"UTF-16", QByteArray("\xFF\xFEx\0\xE9\0", 6), Encoding::Utf8OrLatin1,
            QStringLiteral("/l\u00E9/x\u00E9"), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The base folder goes in twice, as text for path and as bytes for ownName; C3 A9 is é in
        // UTF-8, so both name the same folder.
        const QList<m3u_parser::Entry> entries = m3u_parser::parseEntries(
            c.content, c.encoding, QStringLiteral("/l\u00E9"), "/l\xC3\xA9");
        // An assertion that ends the test, because the next lines index the first entry and an
        // empty list has none.
        ASSERT_EQ(entries.size(), 1);
        EXPECT_EQ(entries[0].path, c.path);
        EXPECT_EQ(entries[0].ownName, c.ownName);
    }
}

// The extension is matched whatever its case, and it needs its dot: a file called just "m3u" is no
// playlist.
TEST(M3uParser, KnowsPlaylistsByTheirExtension)
{
    EXPECT_TRUE(m3u_parser::isPlaylistPath(QStringLiteral("/a/b.m3u")));
    EXPECT_TRUE(m3u_parser::isPlaylistPath(QStringLiteral("/a/b.M3U8")));
    EXPECT_FALSE(m3u_parser::isPlaylistPath(QStringLiteral("/a/b.mp3")));
    EXPECT_FALSE(m3u_parser::isPlaylistPath(QStringLiteral("/a/m3u")));
    EXPECT_EQ(m3u_parser::encodingFor(QStringLiteral("x.m3u8")), Encoding::Utf8);
    EXPECT_EQ(m3u_parser::encodingFor(QStringLiteral("x.m3u")), Encoding::Utf8OrLatin1);
}

namespace {

// A folder of short constant-level files, each its own level, for the playlists to name.
class M3uMediaTest : public testing::Test
{
protected:
    // Runs once, before the suite's first test. Length is frames over rate, so one.wav lasts 1 s,
    // two.wav 0.5 s and sub/three.wav 0.25 s. The levels are powers of two, which a float holds
    // exactly, so samples can be compared for equality.
    static void SetUpTestSuite()
    {
        const QString dir = pathFor(QStringLiteral("m3u"));
        writeSound(dir + QStringLiteral("/one.wav"), 48000, 2, 48000, constant(0.25F));
        writeSound(dir + QStringLiteral("/two.wav"), 48000, 2, 24000, constant(0.5F));
        writeSound(dir + QStringLiteral("/sub/three.wav"), 48000, 2, 12000, constant(0.125F));
        writeSound(dir + QStringLiteral("/slow.wav"), 44100, 2, 44100, constant(0.25F));
        writeSound(dir + QString::fromUtf8("/café.wav"), 48000, 2, 4800, constant(0.25F));
        writeSound(
            dir + QString::fromUtf8("/Песня с пробелом.wav"), 48000, 2, 9600, constant(0.25F));
        writeSound(dir + QStringLiteral("/:colon.wav"), 48000, 2, 2400, constant(0.25F));
    }

    static QString dir() { return pathFor(QStringLiteral("m3u")); }
    static QString list(const QString &name, const QByteArray &content)
    {
        QString path = dir() + u'/' + name;
        writeBytes(path, content);
        return path;
    }
};

} // namespace

TEST_F(M3uMediaTest, PlaylistsPlayTheirPlayableEntriesAsOneMedia)
{
    struct Case
    {
        const char *name;
        QByteArray content;
        // The sum of the playable entries, in seconds. A list that leads back to itself adds
        // nothing at that point: loop-a takes 0.5 from loop-b's two.wav and 1.0 from its own
        // one.wav, giving 1.5.
        double duration; // 0: nothing playable
    };
    const QByteArray absoluteOne = QFile::encodeName(dir() + QStringLiteral("/one.wav"));
    const Case cases[] = {
        {"pair.m3u", "one.wav\ntwo.wav\n", 1.5},
        {"extended.m3u",
            "#EXTM3U\r\n#EXTINF:1,One\r\none.wav\r\n#EXTINF:0,Three\r\nsub\\three.wav\r\n", 1.25},
        {"absolute.m3u", absoluteOne + "\n", 1.0},
        {"uri.m3u",
            "file://" + QUrl::toPercentEncoding(dir() + QStringLiteral("/one.wav"), "/") + "\n",
            1.0},
        {"network.m3u", "http://example.invalid/live\nhttps://example.invalid/a.mp3\ntwo.wav\n",
            0.5},
        {"missing.m3u", "nothing.wav\ntwo.wav\nalso-nothing.mp3\n", 0.5},
        {"latin1.m3u", "caf\xE9.wav\n", 0.1},
        {"utf8.m3u8",
            "\xEF\xBB\xBF\xD0\x9F\xD0\xB5\xD1\x81\xD0\xBD\xD1\x8F \xD1\x81 "
            "\xD0\xBF\xD1\x80\xD0\xBE\xD0\xB1\xD0\xB5\xD0\xBB\xD0\xBE\xD0\xBC.wav\n",
            0.2},
        {"nested.m3u", "pair.m3u\nsub/inner.m3u8\n", 1.5 + 0.25},
        {"colon.m3u", ":colon.wav\n", 0.05},
        {"self.m3u", "self.m3u\ntwo.wav\nself.m3u\n", 0.5},
        {"loop-a.m3u", "loop-b.m3u\none.wav\n", 1.5},
        {"loop-b.m3u", "loop-a.m3u\ntwo.wav\n", 1.5},
        {"mixed-rates.m3u", "slow.wav\none.wav\n", 2.0},
        {"empty.m3u", "", 0},
        {"only-comments.m3u8", "#EXTM3U\n#EXTINF:10,Nothing\n", 0},
        {"only-network.m3u", "http://example.invalid/a.mp3\nhttps://example.invalid/b.mp3\n", 0},
        {"only-missing.m3u", "a.wav\nb.mp3\nc.m3u\n", 0},
    };
    // Its entry is relative to sub/, the inner list's own folder, not to the folder of nested.m3u
    // that names it.
    list(QStringLiteral("sub/inner.m3u8"), "three.wav\n");
    // Every list is written before the first is opened, since loop-a.m3u names loop-b.m3u, which
    // comes later in the table.
    for (const Case &c : cases) {
        list(QString::fromUtf8(c.name), c.content);
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DeckRig rig;
        rig.deck().setFileName(dir() + u'/' + QString::fromUtf8(c.name));
        EXPECT_EQ(rig.deck().Duration(), c.duration);
        if (c.duration > 0) {
            rig.deck().Play();
            const int64_t frames
                = rig.playToEnd(0, static_cast<int64_t>(c.duration * 48000) + 48000);
            // The tolerance is a tenth of a second plus one frame: for pair.m3u, 72000 frames give
            // or take 4801. The position checked next has to match exactly.
            EXPECT_NEAR(frames, c.duration * 48000, 4801);
            EXPECT_EQ(rig.deck().CurrentPosition(), c.duration);
        }
    }
}

TEST_F(M3uMediaTest, EntriesFollowEachOtherWithoutAGap)
{
    DeckRig rig;
    rig.deck().setFileName(list(QStringLiteral("seam.m3u"), "one.wav\ntwo.wav\nsub/three.wav\n"));
    rig.deck().setVolume(0);
    rig.deck().Play();
    // The sounds take 84000 frames; the 100 beyond them show the silence after the last entry.
    const std::vector<float> out = rig.render(48000 + 24000 + 12000 + 100);
    // Samples are interleaved stereo, so frame f is at 2 * f, plus 1 for the right channel. The
    // seams lie at frames 48000 and 72000, and the frames on either side must already have their
    // full level.
    EXPECT_EQ(out[2 * 47999], 0.25F);
    EXPECT_EQ(out[2 * 48000], 0.5F);
    EXPECT_EQ(out[2 * 71999 + 1], 0.5F);
    EXPECT_EQ(out[2 * 72000 + 1], 0.125F);
    EXPECT_EQ(out[2 * 83999], 0.125F);
    EXPECT_EQ(out[2 * 84000], 0.0F);
    EXPECT_EQ(rig.deck().CurrentPosition(), rig.deck().Duration());

    // A seek lands in the right entry, at the right frame.
    rig.deck().setCurrentPosition(1.25);
    rig.deck().Play();
    const std::vector<float> again = rig.render(24000);
    // 1.25 s is frame 60000, which is 12000 frames into two.wav. The other 12000 play first, so
    // three.wav starts at frame 12000 of this buffer.
    EXPECT_EQ(again[2 * 11999], 0.5F);
    EXPECT_EQ(again[2 * 12000], 0.125F);
}

TEST_F(M3uMediaTest, NestingIsFollowedAFewLevelsOnly)
{
    // level0 -> level1 -> ... -> levelN, each naming the next and one file of its own.
    const int levels = MediaOpener::kMaxNesting + 3;
    // Writes lists deeper than the limit, so that nesting is ended by the limit and not by a list
    // that does not exist.
    for (int i = 0; i < levels; ++i) {
        list(QStringLiteral("level%1.m3u").arg(i),
            QStringLiteral("level%1.m3u\nsub/three.wav\n").arg(i + 1).toUtf8());
    }
    DeckRig rig;
    rig.deck().setFileName(dir() + QStringLiteral("/level0.m3u"));
    // Levels 0 to kMaxNesting add 0.25 s each; with a limit of 3 that would be four levels and 1.0
    // s. The nested list stands first in its parent, so refusing it must not lose the sound named
    // after it.
    EXPECT_EQ(rig.deck().Duration(), (MediaOpener::kMaxNesting + 1) * 0.25);
}
