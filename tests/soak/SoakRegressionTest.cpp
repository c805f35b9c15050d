#include "Playlist.h"
#include "SoakModel.h"
#include "WindowRig.h"

#include <gtest/gtest.h>

// Faults the soak found, each in the fewest steps that show it.

namespace {

const QString kMarker = Playlist::kMarker;

std::string listed(const QStringList &entries)
{
    return entries.join(QStringLiteral(" | ")).toStdString();
}

bool anyDeckGotTheMarker(WindowRig &rig)
{
    for (FakeDeck *deck : {&rig.deck1(), &rig.deck2()}) {
        for (const QString &call : deck->log()) {
            if (call.startsWith(QStringLiteral("setFileName ") + kMarker)) {
                return true;
            }
        }
    }
    return false;
}

// Soak, seed 1: an entry added in the second between the end of the last track and the engine's
// own Stop makes the count reach filnum again, so the engine takes the new entry for the playing
// one and never stops, and a later Stop looks for the marker at filnum - 1 only, while it is still
// on the track that ended, at filnum - 2. That entry keeps the marker for good: the next Play
// hands a deck "==> " and the path, and marks the entry a second time.
TEST(SoakFound, AnAddInTheLastSecondLeavesNoMarkerBehind)
{
    struct Case
    {
        const char *name;
        void (*command)(WindowRig &);
        bool playsAfter;
    };
    const Case cases[] = {
        {"Stop", [](WindowRig &rig) { rig.pressStop(); }, false},
        {"Next", [](WindowRig &rig) { rig.pressNext(); }, true},
        {"Previous", [](WindowRig &rig) { rig.pressPrevious(); }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WindowRig rig;
        const QString first = rig.add("first.mp3", 30);
        rig.pressPlay();
        rig.advance(30);
        rig.tick(); // the end of the only track: filnum is past the end of the list
        ASSERT_EQ(rig.window().filnum, 2);
        const QString added = rig.add("added.mp3", 30);

        c.command(rig);
        EXPECT_EQ(markerCount(rig), c.playsAfter ? 1 : 0) << listed(rig.entries());
        EXPECT_FALSE(anyDeckGotTheMarker(rig));

        // The track that ended plays again from a click on it.
        rig.pressStop();
        EXPECT_EQ(listed(rig.entries()), listed({first, added}));
        rig.select(0);
        rig.pressPlay();
        EXPECT_EQ(rig.deck1().FileName().toStdString(), first.toStdString());
        EXPECT_TRUE(rig.deck1().isPlaying());
        EXPECT_EQ(listed(rig.entries()), listed({kMarker + first, added}));
    }
}

// Soak, seed 1, while the pause was being built: Clear ended a pause without stopping, and an
// Add then made the count reach filnum again, so the engine never stopped a player whose decks
// were both held: "playing", silent, for good. Clear now ends a pause by stopping the player.
TEST(SoakFound, AClearWhilePausedLeavesNoSilentPlayerBehind)
{
    WindowRig rig;
    rig.add("first.mp3", 5);
    rig.window().Изображение5_Click();
    rig.deck1().pressPanelPause();
    rig.window().Изображение3_Click();
    rig.add("added.mp3", 60);
    for (int tick = 0; tick < 3; ++tick) {
        rig.tick();
    }
    EXPECT_TRUE(rig.inStoppedState());
    EXPECT_FALSE(rig.deck1().isPlaying() || rig.deck2().isPlaying());
    EXPECT_EQ(markerCount(rig), 0);
}

} // namespace
