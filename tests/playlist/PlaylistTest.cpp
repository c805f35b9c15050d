/*
 * Puts Playlist through the same checks as PlaylistModelTest.cpp does PlaylistModel, built on the
 * same two helpers, so both must keep the same rules for indices, selection and marker. Bad
 * indices are harmless: reading gives empty text, and selecting or taking a marker off changes
 * nothing.
 */
#include "Playlist.h"

#include "PlaylistEntries.h"

#include <QListView>
#include <gtest/gtest.h>

namespace {

class PlaylistTest : public ::testing::Test
{
protected:
    void fill(std::initializer_list<const char *> texts)
    {
        for (const char *text : texts) {
            playlist.append(QString::fromUtf8(text));
        }
    }
    // Declaration order matters, as playlist is constructed with entries and box and must be
    // destroyed before them.
    PlaylistEntries entries;
    QListView box;
    Playlist playlist {box, entries};
};

TEST_F(PlaylistTest, ReadRuleGivesEmptyTextOutsideTheList)
{
    fill({"/a.mp3", "/b.mp3"});
    // Both sides of the list are tried, close by and far off. The far values would shrink to 0, a
    // valid index, if cut to 32 bits.
    const qint64 outside[] = {-1, -2, 2, 3, 1LL << 40, -(1LL << 40)};
    for (const qint64 index : outside) {
        SCOPED_TRACE(index);
        EXPECT_EQ(playlist.entryText(index), QString());
    }
    EXPECT_EQ(playlist.entryText(1), QStringLiteral("/b.mp3"));
}

TEST_F(PlaylistTest, SetTextKeepsIndexAndSelection)
{
    fill({"/a.mp3", "/b.mp3", "/c.mp3"});
    playlist.select(1);
    playlist.setEntryText(1, QStringLiteral("changed"));
    EXPECT_EQ(playlist.entryText(1), QStringLiteral("changed"));
    EXPECT_EQ(playlist.selectedIndex(), 1);
    // Putting the marker on rewrites the entry's text in place, which must not cost it the
    // selection.
    playlist.putMarker(1);
    EXPECT_EQ(playlist.selectedIndex(), 1);
}

TEST_F(PlaylistTest, RemoveAndClearLeaveNoSelection)
{
    fill({"/a.mp3", "/b.mp3", "/c.mp3"});
    playlist.select(1);
    playlist.remove(1);
    EXPECT_EQ(playlist.count(), 2);
    EXPECT_EQ(playlist.selectedIndex(), -1);
    EXPECT_EQ(playlist.entryText(1), QStringLiteral("/c.mp3"));
    playlist.select(0);
    playlist.clear();
    EXPECT_EQ(playlist.count(), 0);
    EXPECT_EQ(playlist.selectedIndex(), -1);
}

TEST_F(PlaylistTest, SelectTakesOnlyIndicesInTheListOrMinusOne)
{
    fill({"/a.mp3", "/b.mp3"});
    playlist.select(1);
    // An index outside the list is ignored and leaves the old selection; -1 alone clears it.
    playlist.select(5);
    EXPECT_EQ(playlist.selectedIndex(), 1);
    playlist.select(-7);
    EXPECT_EQ(playlist.selectedIndex(), 1);
    playlist.select(-1);
    EXPECT_EQ(playlist.selectedIndex(), -1);
}

TEST_F(PlaylistTest, MarkerComesOffOnlyAnEntryThatBeginsWithIt)
{
    struct Case
    {
        const char *text;
        const char *afterTakingOff;
    };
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
        // Emptying the list first makes each case's text entry 0, and leaves one entry for the
        // count after the loop.
        playlist.clear();
        fill({c.text});
        playlist.takeMarkerOff(0);
        EXPECT_EQ(playlist.entryText(0), QString::fromUtf8(c.afterTakingOff));
    }
    playlist.takeMarkerOff(-1);
    playlist.takeMarkerOff(99);
    EXPECT_EQ(playlist.count(), 1);
}

TEST_F(PlaylistTest, MarkerPutOnAndTakenOffGivesThePathBack)
{
    fill({"/музыка/песня 1.mp3"});
    playlist.putMarker(0);
    EXPECT_EQ(playlist.entryText(0), QStringLiteral("==> /музыка/песня 1.mp3"));
    playlist.takeMarkerOff(0);
    EXPECT_EQ(playlist.entryText(0), QStringLiteral("/музыка/песня 1.mp3"));
}

// The list must reach past 32767, where a signed 16-bit index would turn negative.
TEST_F(PlaylistTest, IndicesBeyondSixteenBitsWork)
{
    for (int i = 0; i < 40000; ++i) {
        playlist.append(QString::number(i));
    }
    EXPECT_EQ(playlist.count(), 40000);
    playlist.select(39999);
    EXPECT_EQ(playlist.selectedIndex(), 39999);
    playlist.putMarker(39999);
    EXPECT_EQ(playlist.entryText(39999), QStringLiteral("==> 39999"));
}

} // namespace
