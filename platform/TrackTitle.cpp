#include "TrackTitle.h"

#include "PlainFile.h"

#include <QFile>
#include <QStringDecoder>

namespace {

// A title is a line of text: anything longer than this is no title worth showing.
constexpr qint64 kMostTitleBytes = 1024;
// ID3v2 frames are read from the tag's first part only: the title comes near the front, and
// pictures (which can be megabytes) come after it in every tagger seen.
constexpr qint64 kMostId3Bytes = 64 * 1024;
// RIFF chunks looked at before giving up: a WAV has a handful.
constexpr int kMostRiffChunks = 64;

quint32 bigEndian(const QByteArray &bytes, qsizetype at)
{
    return (quint32(quint8(bytes[at])) << 24) | (quint32(quint8(bytes[at + 1])) << 16)
        | (quint32(quint8(bytes[at + 2])) << 8) | quint32(quint8(bytes[at + 3]));
}

quint32 littleEndian(const QByteArray &bytes, qsizetype at)
{
    return (quint32(quint8(bytes[at + 3])) << 24) | (quint32(quint8(bytes[at + 2])) << 16)
        | (quint32(quint8(bytes[at + 1])) << 8) | quint32(quint8(bytes[at]));
}

quint32 syncSafe(const QByteArray &bytes, qsizetype at)
{
    return (quint32(quint8(bytes[at]) & 0x7f) << 21) | (quint32(quint8(bytes[at + 1]) & 0x7f) << 14)
        | (quint32(quint8(bytes[at + 2]) & 0x7f) << 7) | quint32(quint8(bytes[at + 3]) & 0x7f);
}

QString cleaned(QString text)
{
    const qsizetype end = text.indexOf(QChar(0));
    if (end >= 0) {
        text.truncate(end);
    }
    return text.trimmed();
}

QString decodeId3Text(const QByteArray &body)
{
    if (body.isEmpty()) {
        return {};
    }
    const QByteArray text = body.mid(1);
    switch (body[0]) {
    case 0:
        return cleaned(QString::fromLatin1(text));
    case 1: {
        QStringDecoder decoder(QStringDecoder::Utf16);
        return cleaned(decoder(text));
    }
    case 2: {
        QStringDecoder decoder(QStringDecoder::Utf16BE);
        return cleaned(decoder(text));
    }
    case 3:
        return cleaned(QString::fromUtf8(text));
    default:
        return {};
    }
}

QString id3v2Title(QFile &file)
{
    file.seek(0);
    const QByteArray header = file.read(10);
    if (header.size() < 10 || !header.startsWith("ID3")) {
        return {};
    }
    const int version = quint8(header[3]);
    const quint8 flags = quint8(header[5]);
    // Unsynchronised tags hide their frames behind inserted bytes: rare, and not worth a reader.
    if (version < 3 || version > 4 || (flags & 0x80) != 0) {
        return {};
    }
    const qint64 tagSize = syncSafe(header, 6);
    const QByteArray frames = file.read(qMin(tagSize, kMostId3Bytes));
    qsizetype at = 0;
    if ((flags & 0x40) != 0 && frames.size() >= 4) {
        // An extended header comes first; its size counts itself in 2.4 and not in 2.3.
        const quint32 size = version == 4 ? syncSafe(frames, 0) : bigEndian(frames, 0) + 4;
        at = qsizetype(size);
    }
    while (at >= 0 && at + 10 <= frames.size()) {
        const QByteArray id = frames.mid(at, 4);
        if (id[0] == 0) {
            break; // padding
        }
        const qint64 size = version == 4 ? syncSafe(frames, at + 4) : bigEndian(frames, at + 4);
        if (id == "TIT2") {
            return decodeId3Text(frames.mid(at + 10, qsizetype(qMin(size, kMostTitleBytes))));
        }
        if (size > frames.size()) {
            break;
        }
        at += 10 + qsizetype(size);
    }
    return {};
}

QString id3v1Title(QFile &file)
{
    if (file.size() < 128 || !file.seek(file.size() - 128)) {
        return {};
    }
    const QByteArray tag = file.read(33);
    if (tag.size() < 33 || !tag.startsWith("TAG")) {
        return {};
    }
    return cleaned(QString::fromLatin1(tag.mid(3, 30)));
}

QString riffInfoTitle(QFile &file)
{
    file.seek(0);
    const QByteArray header = file.read(12);
    if (header.size() < 12 || !header.startsWith("RIFF") || header.mid(8, 4) != "WAVE") {
        return {};
    }
    qint64 at = 12;
    for (int chunk = 0; chunk < kMostRiffChunks && file.seek(at); ++chunk) {
        const QByteArray chunkHeader = file.read(8);
        if (chunkHeader.size() < 8) {
            break;
        }
        const qint64 size = littleEndian(chunkHeader, 4);
        if (chunkHeader.startsWith("LIST") && size >= 4 && file.read(4) == "INFO") {
            const QByteArray info = file.read(qMin(size - 4, kMostId3Bytes));
            qsizetype sub = 0;
            while (sub + 8 <= info.size()) {
                const qint64 subSize = littleEndian(info, sub + 4);
                if (info.mid(sub, 4) == "INAM") {
                    const QByteArray text
                        = info.mid(sub + 8, qsizetype(qMin(subSize, kMostTitleBytes)));
                    // INFO texts carry no encoding; UTF-8 where they are valid, else Latin-1.
                    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
                    const QString decoded = utf8(text);
                    return cleaned(utf8.hasError() ? QString::fromLatin1(text) : decoded);
                }
                if (subSize > info.size()) {
                    break;
                }
                sub += 8 + qsizetype(subSize + (subSize & 1));
            }
        }
        // Chunks are padded to an even size.
        at += 8 + size + (size & 1);
    }
    return {};
}

} // namespace

QString trackTitle(const QString &path)
{
    // Only a plain file, checked on the descriptor that is read: opening a FIFO by name waits for
    // a writer, and a device may never end.
    PlainFile plain = PlainFile::open(path);
    if (!plain.isOpen()) {
        return {};
    }
    QFile file;
    if (!file.open(plain.descriptor(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        return {};
    }
    plain.release();
    QString title = id3v2Title(file);
    if (title.isEmpty()) {
        title = riffInfoTitle(file);
    }
    if (title.isEmpty()) {
        title = id3v1Title(file);
    }
    return title;
}
