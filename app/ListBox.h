#pragma once

#include <QTableView>

// A list box: the texts of a one-column model, one line each, a single selection, no headers and
// no grid lines, scrolled an entry at a time. An entry wider than the box is cut off at its edge,
// never shortened with an ellipsis.
//
// A table rather than a list view, because a table lays out rows of one height without visiting
// them: removing an entry costs about the same in a list of 100 000 as in a list of ten.
class ListBox : public QTableView
{
public:
    explicit ListBox(QWidget *parent = nullptr);

protected:
    // Home and End go to the first and the last entry, as in a list box, not along the row.
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void changeEvent(QEvent *event) override;

private:
    void fitRowsToFont();
};
