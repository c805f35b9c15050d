#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <limits>

// Reads the entries of an M3U or M3U8 playlist: local paths only, in order.
// Comments and #EXTINF lines are skipped, CRLF and backslash separators accepted, relative paths
// resolved against the playlist's folder and file:// URIs turned into paths. Network addresses are
// dropped, as nothing is ever fetched. The text is UTF-8 for .m3u8; for .m3u it is UTF-8 when it
// decodes as such and Latin-1 otherwise.
namespace m3u_parser {

enum class Encoding { Utf8, Utf8OrLatin1 };

// At most `maxEntries` entries are returned: the first ones.
QStringList parse(const QByteArray &content, Encoding encoding, const QString &playlistFolder,
    qsizetype maxEntries = std::numeric_limits<qsizetype>::max());

// The encoding a playlist's file name calls for.
Encoding encodingFor(const QString &path);

// Whether the path names a playlist (by its extension, in any case).
bool isPlaylistPath(const QString &path);

} // namespace m3u_parser
