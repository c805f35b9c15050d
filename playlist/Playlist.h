#pragma once

#include <QString>
#include <QtGlobal>

class PlaylistEntries;
class QAbstractItemView;

// The playlist: the entries of the list box, full file paths, with one selection or none.
// The entries live only in the list box (its model holds them); this reads and edits them there
// under the playlist's rules. GUI thread only.
class Playlist
{
public:
    // The now-playing marker in front of the path of the entry whose track is playing.
    static inline const QString kMarker = QStringLiteral("==> ");

    // Shows the entries in the list box, whose selection becomes the playlist's.
    Playlist(QAbstractItemView &listBox, PlaylistEntries &entries);

    qint32 count() const;
    // The selected index, or -1 when nothing is selected.
    qint32 selectedIndex() const;
    // Takes an index in 0..count-1, or -1 for no selection; any other index is ignored.
    void select(qint32 index);

    // The text of an entry, or "" for any index outside 0..count-1. Never fails.
    QString entryText(qint64 index) const;
    // Replaces an entry's text; the entry keeps its index and the selection is unchanged.
    void setEntryText(qint32 index, const QString &text);
    void append(const QString &text);
    // Removes an entry and leaves no selection.
    void remove(qint32 index);
    void clear();

    // Why an entry was passed over, as its tooltip shows it; "" when it was not. An index outside
    // the list is ignored.
    QString skipNote(qint64 index) const;
    void setSkipNote(qint64 index, const QString &note);

    void putMarker(qint32 index);
    // Takes the marker off an entry, but only when the entry begins with it: a path never loses
    // characters of its own. An index outside the list is ignored.
    void takeMarkerOff(qint64 index);

private:
    bool contains(qint64 index) const;

    QAbstractItemView &m_listBox;
    PlaylistEntries &m_entries;
};
