#include "PlaylistModel.h"

#include <QItemSelectionModel>
#include <QListWidget>

PlaylistModel::PlaylistModel(QListWidget &list)
    : m_list(list)
{ }

qint32 PlaylistModel::count() const
{
    return m_list.count();
}

qint32 PlaylistModel::selectedIndex() const
{
    const int current = m_list.currentRow();
    if (current >= 0 && m_list.selectionModel()->isRowSelected(current, QModelIndex())) {
        return current;
    }
    const QModelIndexList rows = m_list.selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void PlaylistModel::select(qint32 index)
{
    if (index == -1) {
        m_list.selectionModel()->clear();
    } else if (contains(index)) {
        m_list.setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
    }
}

bool PlaylistModel::contains(qint64 index) const
{
    return index >= 0 && index < m_list.count();
}

QString PlaylistModel::entryText(qint64 index) const
{
    if (!contains(index)) {
        return {};
    }
    return m_list.item(static_cast<int>(index))->text();
}

void PlaylistModel::setEntryText(qint32 index, const QString &text)
{
    if (contains(index)) {
        m_list.item(index)->setText(text);
    }
}

void PlaylistModel::append(const QString &text)
{
    m_list.addItem(text);
}

void PlaylistModel::remove(qint32 index)
{
    if (!contains(index)) {
        return;
    }
    // The list is left with no selection and no current entry. Both go first, while the view's
    // layout is still valid: cleared after the removal, the view lays out every row at once to
    // find what to repaint, and again for the removal. And with no current entry the view's
    // relayout of every row no longer looks each one up among the persistent indexes.
    QItemSelectionModel &selection = *m_list.selectionModel();
    selection.clear();
    selection.setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    delete m_list.takeItem(index);
    if (selection.hasSelection()) {
        selection.clear();
    }
}

void PlaylistModel::clear()
{
    m_list.clear();
}

void PlaylistModel::putMarker(qint32 index)
{
    if (contains(index)) {
        setEntryText(index, kMarker + entryText(index));
    }
}

void PlaylistModel::takeMarkerOff(qint64 index)
{
    const QString text = entryText(index);
    if (text.startsWith(kMarker)) {
        setEntryText(static_cast<qint32>(index), text.mid(kMarker.size()));
    }
}
