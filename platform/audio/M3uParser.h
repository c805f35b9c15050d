#pragma once

#include "AudioLibrary.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <limits>

// Reads the entries of an M3U or M3U8 playlist: local paths only, in order.
// Comments and #EXTINF lines are skipped, CRLF and backslash separators accepted, relative paths
// resolved against the playlist's folder and file:// URIs turned into paths. Network addresses are
// dropped, as nothing is ever fetched. The text is UTF-8 for .m3u8; for .m3u it is UTF-8 when it
// decodes as such and Latin-1 otherwise. A playlist that starts with a UTF-16 byte-order mark is
// read as UTF-16, whatever its name.
namespace m3u_parser {

enum class Encoding { Utf8, Utf8OrLatin1 };

struct Entry
{
    QString path; // the entry as text, resolved
    // The line's own bytes as a file name, resolved the same way, where they differ from the
    // text's name: a name that is not UTF-8 is found as it is on disk, whatever the text makes of
    // it. Empty where the line's bytes are no name of their own (they are UTF-16, or the text's).
    QByteArray ownName;
};

// At most `maxEntries` entries are returned: the first ones. `folderName` is the playlist's
// folder as the system names it, `folder` the same as text.
QList<Entry> parseEntries(const QByteArray &content, Encoding encoding, const QString &folder,
    const QByteArray &folderName, qsizetype maxEntries = std::numeric_limits<qsizetype>::max());

// The entries' paths as text.
QStringList parse(const QByteArray &content, Encoding encoding, const QString &playlistFolder,
    qsizetype maxEntries = std::numeric_limits<qsizetype>::max());

// The encoding a playlist's file name calls for.
Encoding encodingFor(const QString &path);

// Whether the path names a playlist (by its extension, in any case).
bool isPlaylistPath(const QString &path);

} // namespace m3u_parser
