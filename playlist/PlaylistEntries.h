#pragma once

#include <QAbstractListModel>
#include <QStringList>

// The texts of the playlist's entries, one row each: the storage of the list box that shows them.
// Only Playlist edits them. GUI thread only.
class PlaylistEntries : public QAbstractListModel
{
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    qint32 count() const { return static_cast<qint32>(m_texts.size()); }
    // The row must be in 0..count-1.
    const QString &text(qint32 row) const { return m_texts.at(row); }
    void setText(qint32 row, const QString &text);
    // Why the entry was passed over, shown as its tooltip; "" for none.
    QString note(qint32 row) const { return m_notes.value(row); }
    void setNote(qint32 row, const QString &note);
    void append(const QString &text);
    void removeAt(qint32 row);
    void clear();

private:
    QStringList m_texts;
    // Beside the texts, row for row; empty while no entry carries a note.
    QStringList m_notes;
};
