#include "M3uParser.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>

namespace {

enum class Text { Utf8, Latin1, Utf16 };

// The encoding the whole playlist is read in; its byte-order mark, if any, is taken off.
Text textOf(QByteArray &bytes, m3u_parser::Encoding encoding)
{
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        return Text::Utf16; // the decoder takes the mark itself
    }
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        bytes.remove(0, 3);
    }
    if (encoding == m3u_parser::Encoding::Utf8) {
        return Text::Utf8;
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = utf8.decode(bytes);
    return utf8.hasError() ? Text::Latin1 : Text::Utf8;
}

QString decodeLine(QByteArrayView line, Text text)
{
    if (text == Text::Latin1) {
        return QString::fromLatin1(line);
    }
    return QString::fromUtf8(line);
}

// "http://", "rtsp://" and the like: an address on some network, never fetched.
bool isNetworkAddress(const QString &entry)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    return scheme.match(entry).hasMatch();
}

// QDir::cleanPath on bytes: Latin-1 carries every byte to one character and back.
QByteArray cleanName(const QByteArray &name)
{
    return QDir::cleanPath(QString::fromLatin1(name)).toLatin1();
}

// Hands each line to `take`, as text and as its own bytes (none for UTF-16), until it says stop.
// Lines are taken one at a time: a playlist of a million short lines is never held as a list.
template<typename Take>
void forEachLine(const QByteArray &content, m3u_parser::Encoding encoding, Take take)
{
    QByteArray bytes = content;
    const Text text = textOf(bytes, encoding);
    if (text == Text::Utf16) {
        QStringDecoder utf16(
            bytes.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE,
            QStringDecoder::Flag::Stateless);
        const QString decoded = utf16.decode(bytes);
        for (qsizetype from = 0; from <= decoded.size();) {
            qsizetype end = decoded.indexOf(u'\n', from);
            end = end < 0 ? decoded.size() : end;
            if (!take(decoded.mid(from, end - from), QByteArrayView())) {
                return;
            }
            from = end + 1;
        }
        return;
    }
    for (qsizetype from = 0; from <= bytes.size();) {
        qsizetype end = bytes.indexOf('\n', from);
        end = end < 0 ? bytes.size() : end;
        const QByteArrayView line(bytes.constData() + from, end - from);
        if (!take(decodeLine(line, text), line)) {
            return;
        }
        from = end + 1;
    }
}

} // namespace

namespace m3u_parser {

QList<Entry> parseEntries(const QByteArray &content, Encoding encoding, const QString &folder,
    const QByteArray &folderName, qsizetype maxEntries)
{
    const QDir base(folder);
    QList<Entry> entries;
    forEachLine(content, encoding, [&](const QString &text, QByteArrayView bytes) {
        if (entries.size() >= maxEntries) {
            return false;
        }
        const QString entry = text.trimmed();
        // A line with a NUL in it is binary junk, never a path.
        if (entry.isEmpty() || entry.startsWith(u'#') || entry.contains(QChar(0))) {
            return true;
        }
        QByteArray own = bytes.toByteArray().trimmed();
        QString path;
        if (entry.startsWith(QLatin1String("file://"), Qt::CaseInsensitive)) {
            // Only this machine's files: a file URI naming another host is a network share.
            const QUrl url(entry);
            const QString host = url.host();
            const QString local = url.path(QUrl::FullyDecoded);
            if ((!host.isEmpty()
                    && host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0)
                || !local.startsWith(u'/')) {
                return true;
            }
            path = QDir::cleanPath(local);
            // Escapes of bytes that are not UTF-8 stay escaped in the URL's encoded path.
            own = own.isEmpty() ? QByteArray()
                                : cleanName(QByteArray::fromPercentEncoding(
                                    url.path(QUrl::FullyEncoded).toLatin1()));
        } else if (isNetworkAddress(entry)) {
            return true;
        } else {
            path = entry;
            path.replace(u'\\', u'/');
            // Not QDir::absoluteFilePath: it takes a name that starts with ':' for one of the
            // program's own resources, never a file beside the playlist.
            path
                = QDir::cleanPath(path.startsWith(u'/') ? path : base.absolutePath() + u'/' + path);
            if (!own.isEmpty()) {
                own.replace('\\', '/');
                own = cleanName(own.startsWith('/') ? own : folderName + '/' + own);
            }
        }
        entries.push_back({path, own == QFile::encodeName(path) ? QByteArray() : own});
        return true;
    });
    return entries;
}

QStringList parse(const QByteArray &content, Encoding encoding, const QString &playlistFolder,
    qsizetype maxEntries)
{
    QStringList paths;
    const QByteArray folderName = QFile::encodeName(QDir(playlistFolder).absolutePath());
    for (const Entry &entry :
        parseEntries(content, encoding, playlistFolder, folderName, maxEntries)) {
        paths << entry.path;
    }
    return paths;
}

Encoding encodingFor(const QString &path)
{
    return path.endsWith(QLatin1String(".m3u8"), Qt::CaseInsensitive) ? Encoding::Utf8
                                                                      : Encoding::Utf8OrLatin1;
}

bool isPlaylistPath(const QString &path)
{
    return path.endsWith(QLatin1String(".m3u"), Qt::CaseInsensitive)
        || path.endsWith(QLatin1String(".m3u8"), Qt::CaseInsensitive);
}

} // namespace m3u_parser
