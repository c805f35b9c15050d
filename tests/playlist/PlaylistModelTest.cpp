/*
 * Drives a PlaylistModel joined to a QListView and a PlaylistEntries, and reads texts, count and
 * selection back through the model. Indices start at 0, and -1 means no selection. The marker is
 * text at the front of an entry, so putting it on or taking it off changes what entryText returns.
 */
#include "PlaylistModel.h"

#include "PlaylistEntries.h"

#include <QListView>
#include <gtest/gtest.h>

namespace {

class Playlist : public ::testing::Test
{
protected:
    void fill(std::initializer_list<const char *> texts)
    {
        for (const char *text : texts) {
            model.append(QString::fromUtf8(text));
        }
    }
    // The model is built from the two members above it, so they must stay declared first; they are
    // then also destroyed after it.
    PlaylistEntries entries;
    QListView box;
    PlaylistModel model {box, entries};
};

TEST_F(Playlist, ReadRuleGivesEmptyTextOutsideTheList)
{
    fill({"/a.mp3", "/b.mp3"});
    // The low 32 bits of 1LL << 40 are zero, so an index narrowed to int would wrongly find entry
    // 0. The value 2 is the first index past the end.
    const qint64 outside[] = {-1, -2, 2, 3, 1LL << 40, -(1LL << 40)};
    for (const qint64 index : outside) {
        SCOPED_TRACE(index);
        EXPECT_EQ(model.entryText(index), QString());
    }
    EXPECT_EQ(model.entryText(1), QStringLiteral("/b.mp3"));
}

TEST_F(Playlist, SetTextKeepsIndexAndSelection)
{
    fill({"/a.mp3", "/b.mp3", "/c.mp3"});
    model.select(1);
    model.setEntryText(1, QStringLiteral("changed"));
    EXPECT_EQ(model.entryText(1), QStringLiteral("changed"));
    EXPECT_EQ(model.selectedIndex(), 1);
    model.putMarker(1);
    EXPECT_EQ(model.selectedIndex(), 1);
}

TEST_F(Playlist, RemoveAndClearLeaveNoSelection)
{
    fill({"/a.mp3", "/b.mp3", "/c.mp3"});
    model.select(1);
    model.remove(1);
    EXPECT_EQ(model.count(), 2);
    EXPECT_EQ(model.selectedIndex(), -1);
    // The entry below moves up into the gap but does not inherit the selection.
    EXPECT_EQ(model.entryText(1), QStringLiteral("/c.mp3"));
    model.select(0);
    model.clear();
    EXPECT_EQ(model.count(), 0);
    EXPECT_EQ(model.selectedIndex(), -1);
}

TEST_F(Playlist, SelectTakesOnlyIndicesInTheListOrMinusOne)
{
    fill({"/a.mp3", "/b.mp3"});
    model.select(1);
    model.select(5);
    EXPECT_EQ(model.selectedIndex(), 1);
    model.select(-7);
    EXPECT_EQ(model.selectedIndex(), 1);
    model.select(-1);
    EXPECT_EQ(model.selectedIndex(), -1);
}

TEST_F(Playlist, MarkerComesOffOnlyAnEntryThatBeginsWithIt)
{
    struct Case
    {
        const char *text;
        const char *afterTakingOff;
    };
    // The marker is four characters, its space included: "==>" alone stays, and "==> " becomes
    // empty. One call takes off one marker, so a doubled one keeps the second.
    const Case cases[] = {
        {"==> /a.mp3", "/a.mp3"},
        {"==> ==> /a.mp3", "==> /a.mp3"},
        {"/a.mp3", "/a.mp3"},
        {"==>", "==>"},
        {"ab", "ab"},
        {"==> ", ""},
        {"=> /x", "=> /x"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        model.clear();
        fill({c.text});
        model.takeMarkerOff(0);
        EXPECT_EQ(model.entryText(0), QString::fromUtf8(c.afterTakingOff));
    }
    model.takeMarkerOff(-1);
    model.takeMarkerOff(99);
    EXPECT_EQ(model.count(), 1);
}

TEST_F(Playlist, MarkerPutOnAndTakenOffGivesThePathBack)
{
    fill({"/музыка/песня 1.mp3"});
    model.putMarker(0);
    EXPECT_EQ(model.entryText(0), QStringLiteral("==> /музыка/песня 1.mp3"));
    model.takeMarkerOff(0);
    EXPECT_EQ(model.entryText(0), QStringLiteral("/музыка/песня 1.mp3"));
}

TEST_F(Playlist, IndicesBeyondSixteenBitsWork)
{
    // 40000 is beyond 32767, the largest signed 16-bit number; kept in 16 bits, 39999 would turn
    // into -25537.
    for (int i = 0; i < 40000; ++i) {
        model.append(QString::number(i));
    }
    EXPECT_EQ(model.count(), 40000);
    model.select(39999);
    EXPECT_EQ(model.selectedIndex(), 39999);
    model.putMarker(39999);
    EXPECT_EQ(model.entryText(39999), QStringLiteral("==> 39999"));
}

} // namespace
