/*
 * Stores entry texts and their notes in two lists and signals each change, so attached views stay
 * in step. The notes list is either empty or as long as the texts: setNote fills it on first use,
 * and append and removeAt then change both. The editing methods do not check rows, so callers must
 * pass existing ones.
 */
#include "PlaylistEntries.h"

int PlaylistEntries::rowCount(const QModelIndex &parent) const
{
    // Rows have no children; returning the count here would repeat the list beneath each row.
    return parent.isValid() ? 0 : count();
}

QVariant PlaylistEntries::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid)) {
        return {};
    }
    if (role == Qt::DisplayRole) {
        return m_texts.at(index.row());
    }
    if (role == Qt::ToolTipRole && !note(index.row()).isEmpty()) {
        return note(index.row());
    }
    return {};
}

Qt::ItemFlags PlaylistEntries::flags(const QModelIndex &index) const
{
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    // Entries are picked, never edited in place.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

void PlaylistEntries::setText(qint32 row, const QString &text)
{
    m_texts[row] = text;
    const QModelIndex changed = index(row);
    emit dataChanged(changed, changed, {Qt::DisplayRole});
}

void PlaylistEntries::setNote(qint32 row, const QString &note)
{
    if (m_notes.isEmpty() && note.isEmpty()) {
        return;
    }
    if (m_notes.isEmpty()) {
        // With three texts and a first note for row 1, the notes become "", the note, "".
        m_notes.resize(m_texts.size());
    }
    m_notes[row] = note;
    const QModelIndex changed = index(row);
    emit dataChanged(changed, changed, {Qt::ToolTipRole});
}

void PlaylistEntries::append(const QString &text)
{
    const qint32 row = count();
    // Must precede the change: with three entries, row 3 is announced, then filled.
    beginInsertRows(QModelIndex(), row, row);
    m_texts.append(text);
    if (!m_notes.isEmpty()) {
        m_notes.append(QString());
    }
    endInsertRows();
}

void PlaylistEntries::removeAt(qint32 row)
{
    beginRemoveRows(QModelIndex(), row, row);
    m_texts.removeAt(row);
    if (!m_notes.isEmpty()) {
        m_notes.removeAt(row);
    }
    endRemoveRows();
}

void PlaylistEntries::clear()
{
    beginResetModel();
    m_texts.clear();
    m_notes.clear();
    endResetModel();
}
