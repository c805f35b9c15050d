/*
 * Checks the playlist's list widget against a plain string model, without the main window. Row
 * heights are held against those of a QListView with the same font, and the other tests look at
 * column width, selection by mouse and keys, and scrolling after a removal. Box supplies a shown
 * widget with generated entries, and the tests drive it through its viewport and its model.
 */
#include "ListBox.h"

#include <QApplication>
#include <QListView>
#include <QScrollBar>
#include <QStringListModel>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A size in pixels and not in points keeps the row heights independent of the screen's resolution.
QFont arial13()
{
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(13);
    return font;
}

// A shown box of the window's size over `rows` entries.
struct Box
{
    // Font, model and size are set before the box is shown, so it appears with its final layout.
    explicit Box(int rows)
    {
        QStringList texts;
        for (int i = 0; i < rows; ++i) {
            texts << QStringLiteral("/music/track%1.mp3").arg(i);
        }
        entries.setStringList(texts);
        box.setFont(arial13());
        box.setModel(&entries);
        box.resize(333, 130);
        box.show();
    }

    int current() const { return box.currentIndex().row(); }
    QList<int> selected() const
    {
        QList<int> rows;
        for (const QModelIndex &index : box.selectionModel()->selectedIndexes()) {
            rows << index.row();
        }
        return rows;
    }

    // Declared before the box, so the model is destroyed after the view that uses it.
    QStringListModel entries;
    ListBox box;
};

TEST(ListBox, RowsAreAsHighAsAListViewsForTheSameFont)
{
    for (const int pixels : {11, 13, 20}) {
        SCOPED_TRACE(pixels);
        QStringListModel entries({QStringLiteral("/a.mp3"), QStringLiteral("/b.mp3")});
        QFont font = arial13();
        font.setPixelSize(pixels);
        QListView list;
        list.setFont(font);
        list.setModel(&entries);
        ListBox box;
        box.setFont(font);
        box.setModel(&entries);
        EXPECT_EQ(box.rowHeight(0), list.sizeHintForRow(0));
        EXPECT_EQ(box.rowHeight(1), list.sizeHintForRow(1));
    }
}

TEST(ListBox, TheEntriesFillTheBoxsWidthAndNeverScrollSideways)
{
    Box b(3);
    b.entries.setData(b.entries.index(1),
        QStringLiteral("/a/path/far/longer/than/the/box/is/wide/") + QString(200, QLatin1Char('x'))
            + QStringLiteral(".mp3"));
    // Lets any layout work that the change has queued run before widths are read.
    QApplication::processEvents();
    EXPECT_EQ(b.box.columnWidth(0), b.box.viewport()->width());
    EXPECT_FALSE(b.box.horizontalScrollBar()->isVisible());
    EXPECT_EQ(b.box.indexAt(QPoint(2, 2)).row(), 0);
}

TEST(ListBox, AClickSelectsOneEntryAndTheKeysMoveAlongTheList)
{
    Box b(20);
    const int rowHeight = b.box.rowHeight(0);
    // Rows count from 0, so two row heights plus 2 pixels falls just inside the third row, which
    // is row 2.
    QTest::mouseClick(b.box.viewport(), Qt::LeftButton, {}, QPoint(20, 2 * rowHeight + 2));
    EXPECT_EQ(b.current(), 2);
    EXPECT_EQ(b.selected(), QList<int>({2}));

    struct Step
    {
        const char *name;
        Qt::Key key;
        int row;
    };
    // Each step starts from the row the one before it reached: from 2, Down gives 3, Up 2, End 19
    // and Home 0. Right and Tab then have to leave the row at 0.
    const Step steps[]
        = {{"Down", Qt::Key_Down, 3}, {"Up", Qt::Key_Up, 2}, {"End", Qt::Key_End, 19},
            {"Home", Qt::Key_Home, 0}, {"Right", Qt::Key_Right, 0}, {"Tab", Qt::Key_Tab, 0}};
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        // Tab may pass the focus on, so the box takes it back before each key.
        b.box.setFocus();
        QTest::keyClick(&b.box, step.key);
        EXPECT_EQ(b.current(), step.row);
        EXPECT_EQ(b.selected(), QList<int>({step.row}));
    }
    QTest::mouseClick(b.box.viewport(), Qt::LeftButton, {}, QPoint(20, 5 * rowHeight + 2));
    EXPECT_EQ(b.selected(), QList<int>({5}));
}

TEST(ListBox, RemovingTheTopEntryShowsTheNextOneOnTheTopLine)
{
    Box b(1000);
    b.entries.removeRows(0, 1);
    QApplication::processEvents();
    const QModelIndex top = b.box.indexAt(QPoint(2, 2));
    EXPECT_EQ(top.data().toString(), QStringLiteral("/music/track1.mp3"));
    // The scroll bar counts rows, not pixels. With a viewport 128 high and rows of 16, 8 rows fit
    // and the maximum is 999 - 8 = 991.
    EXPECT_EQ(b.box.verticalScrollBar()->maximum(),
        999 - b.box.viewport()->height() / b.box.rowHeight(0));
}

} // namespace
