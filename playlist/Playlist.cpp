/*
 * Joins the entry store to the view that shows it: texts and notes live in the entries model,
 * while the selection lives in the view's selection model. An index outside the list reads as an
 * empty string or changes nothing, except that selecting -1 clears the selection. The marker is
 * part of the stored text, so entryText returns it too until it is taken off.
 */
#include "Playlist.h"

#include "PlaylistEntries.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>

Playlist::Playlist(QAbstractItemView &listBox, PlaylistEntries &entries)
    : m_listBox(listBox)
    , m_entries(entries)
{
    // The view gets its selection model along with its model, so selectedIndex and select rely on
    // this call.
    m_listBox.setModel(&m_entries);
}

qint32 Playlist::count() const
{
    return m_entries.count();
}

qint32 Playlist::selectedIndex() const
{
    const QItemSelectionModel &selection = *m_listBox.selectionModel();
    const QModelIndex current = selection.currentIndex();
    // An entry can be current without being selected, so it counts only when it is both; otherwise
    // the first selected row is taken.
    if (current.isValid() && selection.isSelected(current)) {
        return current.row();
    }
    const QModelIndexList rows = selection.selectedIndexes();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void Playlist::select(qint32 index)
{
    QItemSelectionModel &selection = *m_listBox.selectionModel();
    if (index == -1) {
        selection.clear();
    } else if (contains(index)) {
        // Makes the entry current and the sole selection, so selectedIndex gives it back.
        selection.setCurrentIndex(m_entries.index(index), QItemSelectionModel::ClearAndSelect);
    }
}

bool Playlist::contains(qint64 index) const
{
    // Compared in 64 bits, so the casts to qint32 that follow this check lose nothing.
    return index >= 0 && index < m_entries.count();
}

QString Playlist::entryText(qint64 index) const
{
    if (!contains(index)) {
        return {};
    }
    return m_entries.text(static_cast<qint32>(index));
}

void Playlist::setEntryText(qint32 index, const QString &text)
{
    if (contains(index)) {
        m_entries.setText(index, text);
    }
}

void Playlist::append(const QString &text)
{
    m_entries.append(text);
}

void Playlist::remove(qint32 index)
{
    if (!contains(index)) {
        return;
    }
    // The list is left with no selection and no current entry. Both go before the row: left in
    // place, the view would hand them on to the entry that follows.
    QItemSelectionModel &selection = *m_listBox.selectionModel();
    selection.clear();
    selection.setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    m_entries.removeAt(index);
}

void Playlist::clear()
{
    m_entries.clear();
}

// Each call adds another marker, and takeMarkerOff removes one at a time.
void Playlist::putMarker(qint32 index)
{
    if (contains(index)) {
        setEntryText(index, kMarker + entryText(index));
    }
}

void Playlist::takeMarkerOff(qint64 index)
{
    const QString text = entryText(index);
    if (text.startsWith(kMarker)) {
        setEntryText(static_cast<qint32>(index), text.mid(kMarker.size()));
    }
}

QString Playlist::skipNote(qint64 index) const
{
    return contains(index) ? m_entries.note(static_cast<qint32>(index)) : QString();
}

void Playlist::setSkipNote(qint64 index, const QString &note)
{
    // A note that stays the same is not set again, so trying the same entries repeatedly leaves
    // the model alone.
    if (contains(index) && m_entries.note(static_cast<qint32>(index)) != note) {
        m_entries.setNote(static_cast<qint32>(index), note);
    }
}
