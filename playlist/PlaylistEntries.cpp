#include "PlaylistEntries.h"

int PlaylistEntries::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant PlaylistEntries::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !checkIndex(index, CheckIndexOption::IndexIsValid)) {
        return {};
    }
    return m_texts.at(index.row());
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

void PlaylistEntries::append(const QString &text)
{
    const qint32 row = count();
    beginInsertRows(QModelIndex(), row, row);
    m_texts.append(text);
    endInsertRows();
}

void PlaylistEntries::removeAt(qint32 row)
{
    beginRemoveRows(QModelIndex(), row, row);
    m_texts.removeAt(row);
    endRemoveRows();
}

void PlaylistEntries::clear()
{
    beginResetModel();
    m_texts.clear();
    endResetModel();
}
