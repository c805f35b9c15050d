/*
 * Builds small music files byte by byte, writes each to a temporary folder and compares the title
 * that trackTitle reads from it with the expected one. The helpers nest: frames go into an ID3v2
 * tag, and an INFO list goes into a WAV. Some of them can claim a false size, which gives the
 * damaged files. After the table come paths that are no regular file, where the answer must be
 * empty.
 */
#include "TrackTitle.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

QByteArray bigEndian32(quint32 value)
{
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i) {
        bytes[3 - i] = char((value >> (8 * i)) & 0xff);
    }
    return bytes;
}

QByteArray littleEndian32(quint32 value)
{
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i) {
        bytes[i] = char((value >> (8 * i)) & 0xff);
    }
    return bytes;
}

// Seven bits go into each byte and the top bit stays clear: 200 becomes 00 00 01 48. Only the low
// 28 bits are kept, so 0x0fffffff is the largest size it can carry.
QByteArray syncSafe32(quint32 value)
{
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i) {
        bytes[3 - i] = char((value >> (7 * i)) & 0x7f);
    }
    return bytes;
}

// A negative claimedSize stands for the true body size; any other value goes into the header as it
// is. Version 4 writes the size sync-safe, the others as plain big-endian.
QByteArray frame(int version, const char *id, const QByteArray &body, qint64 claimedSize = -1)
{
    const quint32 size = quint32(claimedSize < 0 ? body.size() : claimedSize);
    return QByteArray(id) + (version == 4 ? syncSafe32(size) : bigEndian32(size))
        + QByteArray(2, '\0') + body;
}

// The size counts the frames without the ten header bytes in front of them.
QByteArray id3v2(int version, const QByteArray &frames, qint64 claimedSize = -1)
{
    const quint32 size = quint32(claimedSize < 0 ? frames.size() : claimedSize);
    return QByteArray("ID3") + char(version) + char(0) + char(0) + syncSafe32(size) + frames;
}

// The title is cut or padded to 30 bytes and the whole tag filled with zeros to 128, the fixed
// size by which it is found at the end of a file.
QByteArray id3v1(const QByteArray &title)
{
    QByteArray tag = QByteArray("TAG") + title.leftJustified(30, '\0', true);
    return tag.leftJustified(128, '\0');
}

QByteArray wav(const QByteArray &chunks)
{
    const QByteArray fmt = QByteArray("fmt ") + littleEndian32(16) + QByteArray(16, '\1');
    const QByteArray body = QByteArray("WAVE") + fmt + chunks;
    return QByteArray("RIFF") + littleEndian32(quint32(body.size())) + body;
}

// IART claims three bytes, "Me" and one zero; the second zero is the pad byte RIFF puts after an
// odd length. A reader that left out the pad would look for INAM one byte too early.
QByteArray info(const QByteArray &name)
{
    QByteArray inam = QByteArray("INAM") + littleEndian32(quint32(name.size())) + name;
    if (inam.size() % 2 != 0) {
        inam += '\0';
    }
    const QByteArray list = QByteArray("INFO") + QByteArray("IART") + littleEndian32(3) + "Me"
        + QByteArray(2, '\0') + inam;
    return QByteArray("LIST") + littleEndian32(quint32(list.size())) + list;
}

const QByteArray kAudio(4096, '\x55');

struct Case
{
    const char *what;
    QByteArray bytes;
    QString title;
};

TEST(TrackTitle, ReadsTheTitleTagWithinABoundAndNothingElse)
{
    // The length is given because the literal holds zeros: two bytes of byte-order mark and five
    // characters of two bytes make 12.
    const QByteArray utf16 = QByteArray("\xff\xfeW\0\xf6\0r\0l\0d\0", 12);
    const QByteArray picture(200 * 1024, '\x7f');
    // An overlong claim in the title's own frame still yields the bytes that are there. In an
    // earlier frame it ends the search, since the start of the next frame is lost. An empty
    // QString means that no title is found.
    const Case kCases[] = {
        {"ID3v2.3, Latin-1", id3v2(3, frame(3, "TIT2", QByteArray("\0Hello", 6))) + kAudio,
            QStringLiteral("Hello")},
        {"ID3v2.4, UTF-8, after another frame",
            id3v2(4,
                frame(4, "TPE1", QByteArray("\3Band", 5)) + frame(4, "TIT2", QByteArray("\3Сон")))
                + kAudio,
            QStringLiteral("Сон")},
        {"ID3v2.3, UTF-16 with its byte-order mark",
            id3v2(3, frame(3, "TIT2", QByteArray(1, '\1') + utf16)) + kAudio,
            QStringLiteral("Wörld")},
        {"a title ended by a zero",
            id3v2(3, frame(3, "TIT2", QByteArray("\0One\0Two", 8))) + kAudio,
            QStringLiteral("One")},
        {"a title behind a 200 KiB picture is past the bound",
            id3v2(3, frame(3, "APIC", picture) + frame(3, "TIT2", QByteArray("\0Far", 4))) + kAudio,
            QString()},
        {"a tag that claims far more than the file holds",
            id3v2(3, frame(3, "TIT2", QByteArray("\0Short", 6)), 0x0fffffff),
            QStringLiteral("Short")},
        {"a frame that claims 4 GiB",
            id3v2(3, frame(3, "TIT2", QByteArray("\0Cut", 4), 0xffffffffLL)),
            QStringLiteral("Cut")},
        {"a frame size that runs past the tag",
            id3v2(3,
                frame(3, "TPE1", QByteArray("\0X", 2), 0x7fffffff)
                    + frame(3, "TIT2", QByteArray("\0Y", 2))),
            QString()},
        {"an unknown text encoding", id3v2(3, frame(3, "TIT2", QByteArray("\x09Odd", 4))),
            QString()},
        {"an ID3v2.2 tag", id3v2(2, QByteArray("TT2\0\0\4\0Old", 10)), QString()},
        {"ID3v1 only", kAudio + id3v1("Old Song"), QStringLiteral("Old Song")},
        {"ID3v2 wins over ID3v1",
            id3v2(3, frame(3, "TIT2", QByteArray("\0New", 4))) + kAudio + id3v1("Old"),
            QStringLiteral("New")},
        {"a WAV with its INFO name",
            wav(info("Tone") + QByteArray("data") + littleEndian32(4) + "abcd"),
            QStringLiteral("Tone")},
        {"a WAV whose INFO comes after its data",
            wav(QByteArray("data") + littleEndian32(3) + "abc" + QByteArray(1, '\0')
                + info("Late")),
            QStringLiteral("Late")},
        {"a WAV with Latin-1 text", wav(info("Caf\xe9")), QStringLiteral("Café")},
        {"a WAV without tags", wav(QByteArray("data") + littleEndian32(4) + "abcd"), QString()},
        {"a WAV chunk that claims 4 GiB", wav(QByteArray("junk") + littleEndian32(0xffffffff)),
            QString()},
        {"a LIST too short for its type", wav(QByteArray("LIST") + littleEndian32(2) + "IN"),
            QString()},
        {"plain noise", QByteArray(1000, '\x33'), QString()},
        {"an empty file", QByteArray(), QString()},
    };
    QTemporaryDir folder;
    int number = 0;
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.what);
        // The names are bare numbers without an extension, so the format has to be told from the
        // content.
        const QString path = folder.filePath(QString::number(++number));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
        // Closing flushes the buffered bytes before trackTitle opens the path on its own.
        file.close();
        EXPECT_EQ(trackTitle(path).toStdString(), c.title.toStdString());
    }
    EXPECT_TRUE(trackTitle(folder.filePath(QStringLiteral("missing.mp3"))).isEmpty());
    EXPECT_TRUE(trackTitle(folder.path()).isEmpty());
    EXPECT_TRUE(trackTitle(QStringLiteral("/dev/zero")).isEmpty());
    // A FIFO with no writer would hold the reader for ever.
    const QString fifo = folder.filePath(QStringLiteral("fifo.mp3"));
    // Asserted because without the FIFO the path would merely be missing, and the check below
    // would pass without testing anything.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_TRUE(trackTitle(fifo).isEmpty());
}

} // namespace
