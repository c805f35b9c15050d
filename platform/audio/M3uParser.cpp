#include "M3uParser.h"

#include <QDir>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>

namespace {

QString decode(const QByteArray &content, m3u_parser::Encoding encoding)
{
    QByteArray bytes = content;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        bytes.remove(0, 3);
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (encoding == m3u_parser::Encoding::Utf8OrLatin1 && utf8.hasError()) {
        text = QString::fromLatin1(bytes);
    }
    return text;
}

// "http://", "rtsp://" and the like: an address on some network, never fetched.
bool isNetworkAddress(const QString &entry)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    return scheme.match(entry).hasMatch();
}

} // namespace

namespace m3u_parser {

QStringList parse(const QByteArray &content, Encoding encoding, const QString &playlistFolder,
    qsizetype maxEntries)
{
    const QDir folder(playlistFolder);
    QStringList entries;
    const QString text = decode(content, encoding);
    for (QStringView line : QStringView(text).split(u'\n')) {
        if (entries.size() >= maxEntries) {
            break;
        }
        const QString entry = line.trimmed().toString();
        // A line with a NUL in it is binary junk, never a path.
        if (entry.isEmpty() || entry.startsWith(u'#') || entry.contains(QChar(0))) {
            continue;
        }
        if (entry.startsWith(QLatin1String("file://"), Qt::CaseInsensitive)) {
            // Only this machine's files: a file URI naming another host is a network share.
            const QUrl url(entry);
            const QString host = url.host();
            const QString local = url.path(QUrl::FullyDecoded);
            if ((host.isEmpty()
                    || host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
                && local.startsWith(u'/')) {
                entries << QDir::cleanPath(local);
            }
            continue;
        }
        if (isNetworkAddress(entry)) {
            continue;
        }
        QString path = entry;
        path.replace(u'\\', u'/');
        // Not QDir::absoluteFilePath: it takes a name that starts with ':' for one of the
        // program's own resources, never a file beside the playlist.
        entries << QDir::cleanPath(
            path.startsWith(u'/') ? path : folder.absolutePath() + u'/' + path);
    }
    return entries;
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
