/*
 * Drives a whole player window through its buttons, deck panels and ticks, and checks which entry
 * carries the marker, what each deck was told to do and where the faders stand. Play starts on
 * deck 1; near a track's end the engine fades the next entry in on the other deck, then hands over
 * to it, moving marker and selection along. While an entry plays, filnum is its index plus one,
 * which is also the index of the entry after it, so removals have to keep it in step. Every test
 * builds its own WindowRig and advances time by hand.
 */
#include "Transport.h"

#include "Playlist.h"
#include "WindowRig.h"

#include <QLineEdit>
#include <QRegularExpression>
#include <QSlider>
#include <gtest/gtest.h>

namespace {

const QString kMarker = Playlist::kMarker;

// Returns the bare paths in list order, which the tests later compare with the list's entries, so
// a marker left behind anywhere in the list makes the comparison fail.
QStringList tracks(WindowRig &rig, int count, double seconds = 100)
{
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        paths << rig.add(QStringLiteral("track%1.mp3").arg(i), seconds);
    }
    return paths;
}

// Takes its list by value, so the caller's bare paths stay unmarked and can be compared again
// after a Stop. The index has to lie within the list.
QStringList marked(QStringList paths, int index)
{
    paths[index] = kMarker + paths[index];
    return paths;
}

// Plays until the current track has ended with no entry after it: the second in which the
// last entry is still marked and the engine has not stopped yet.
void playToTheLastSecond(WindowRig &rig)
{
    // While the last of three entries plays, filnum is 3, equal to the count; once that track has
    // ended it goes past the count. The player still shows its playing state then, which is the
    // moment wanted here.
    ASSERT_TRUE(rig.tickUntil(
        [&rig] { return rig.window().filnum > rig.window().playlist().count(); }, 10000));
    ASSERT_TRUE(rig.inPlayingState());
}

TEST(Play, StartsTheSelectedEntryOnDeck1AndMarksIt)
{
    struct Case
    {
        int selected;
        int expectedIndex;
    };
    // With nothing selected (-1) Play falls back to the first entry; 2 and 4 are an entry in the
    // middle and the last of the five.
    const Case cases[] = {{-1, 0}, {2, 2}, {4, 4}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.selected);
        WindowRig rig;
        const QStringList paths = tracks(rig, 5);
        rig.select(c.selected);
        rig.pressPlay();
        EXPECT_EQ(rig.window().filnum, c.expectedIndex + 1);
        EXPECT_EQ(rig.window().whichplayer, 1);
        EXPECT_EQ(rig.window().incrmode, 0);
        EXPECT_EQ(rig.window().playlist().selectedIndex(), c.expectedIndex);
        EXPECT_EQ(rig.entries(), marked(paths, c.expectedIndex));
        EXPECT_EQ(rig.deck1().FileName(), paths[c.expectedIndex]);
        EXPECT_EQ(rig.deck2().FileName(), kNoMedia);
        EXPECT_TRUE(rig.deck1().isPlaying());
        EXPECT_TRUE(rig.deck1().isVisible());
        EXPECT_FALSE(rig.deck2().isVisible());
        // Right after Play deck 1 is fully up and deck 2's fader stands at 10, unlike after a
        // Stop, which puts it at 0.
        EXPECT_EQ(rig.fader(1).value(), 40);
        EXPECT_EQ(rig.fader(2).value(), 10);
        EXPECT_TRUE(rig.inPlayingState());
        // The whole log is compared, so the order counts: the deck is first emptied, then given
        // the bare path without the marker, then started. One extra call to the deck would fail
        // here.
        EXPECT_EQ(rig.deck1().log(),
            (QStringList {"setFileName NONE", "setFileName " + paths[c.expectedIndex], "Play"}));
    }
}

TEST(Play, OnAnEmptyListChangesNoButtonButStillCallsPlayOnNone)
{
    WindowRig rig;
    rig.pressPlay();
    EXPECT_TRUE(rig.inStoppedState());
    EXPECT_EQ(rig.window().whichplayer, 1);
    EXPECT_EQ(rig.window().incrmode, 0);
    EXPECT_FALSE(rig.window().filnum.isSet());
    EXPECT_EQ(rig.fader(1).value(), 40);
    EXPECT_EQ(rig.deck1().FileName(), kNoMedia);
    EXPECT_EQ(rig.deck2().FileName(), kNoMedia);
    // Play reaches the deck even with no file loaded, but the deck does not start, and filnum
    // stays unset because no entry was chosen.
    EXPECT_EQ(rig.deck1().playCalls(), 1);
    EXPECT_FALSE(rig.deck1().isPlaying());
}

TEST(Stop, DuringACrossFadeStopsBothDecksAndResetsTheFaders)
{
    WindowRig rig;
    const QStringList paths = tracks(rig, 3, 60);
    rig.pressPlay();
    // Forty seconds into a 60-second track the fade into the second one is under way. The two
    // asserts below end the test if the timing of fades changes, since the rest would then test a
    // plain Stop.
    for (int i = 0; i < 40; ++i) {
        rig.secondThenTick();
    }
    ASSERT_EQ(rig.window().incrmode, 1);
    ASSERT_TRUE(rig.deck2().isPlaying());

    rig.pressStop();
    EXPECT_TRUE(rig.inStoppedState());
    EXPECT_EQ(rig.window().incrmode, 0);
    EXPECT_EQ(rig.fader(1).value(), 40);
    EXPECT_EQ(rig.fader(2).value(), 0);
    // The volumes follow the faders as (fader - 40) * 100: 40 gives 0 and 0 gives -4000.
    EXPECT_EQ(rig.deck1().volume(), 0);
    EXPECT_EQ(rig.deck2().volume(), -4000);
    for (FakeDeck *deck : {&rig.deck1(), &rig.deck2()}) {
        EXPECT_FALSE(deck->isPlaying());
        EXPECT_EQ(deck->CurrentPosition(), 0);
        // The last two calls to each deck are compared: it is rewound before it is stopped, and
        // nothing is sent to it afterwards.
        EXPECT_EQ(deck->log().mid(deck->log().size() - 2),
            (QStringList {"setCurrentPosition 0", "Stop"}));
    }
    // Stop takes the marker off but unloads nothing: both decks keep their files. As the hand-over
    // had not come yet, filnum still belongs to the first entry.
    EXPECT_EQ(rig.entries(), paths);
    EXPECT_EQ(rig.deck1().FileName(), paths[0]);
    EXPECT_EQ(rig.deck2().FileName(), paths[1]);
    EXPECT_EQ(rig.window().filnum, 1);
}

TEST(Stop, AfterAHandOverLeavesDeck2CurrentUntilTheNextPlay)
{
    WindowRig rig;
    const QStringList paths = tracks(rig, 3, 60);
    rig.pressPlay();
    ASSERT_TRUE(rig.tickUntil([&rig] { return rig.window().whichplayer == 2; }, 200));
    rig.pressStop();
    EXPECT_EQ(rig.window().whichplayer, 2);
    EXPECT_EQ(rig.entries(), paths);
    // The hand-over moved the selection from entry 0 to entry 1, so this Play starts entry 1, and
    // does so on deck 1 although deck 2 was current until now.
    rig.pressPlay();
    EXPECT_EQ(rig.window().whichplayer, 1);
    EXPECT_EQ(rig.entries(), marked(paths, 1)); // the selection followed the playing entry
}

TEST(StepCommands, NextAndPreviousWrapAndStepFromTheSelection)
{
    // The step is taken from the selection and wraps at both ends: in a list of four, next from 3
    // gives 0 and previous from 0 gives 3. Nothing selected is a case of its own: previous then
    // lands on the last entry, 3, whereas plain wrapping of -1 - 1 would give 2.
    struct Case
    {
        const char *name;
        int count;
        int selected;
        bool next;
        int expectedIndex; // -1: stays stopped
    };
    const Case cases[] = {
        {"next from the middle", 4, 1, true, 2},
        {"next from the last wraps", 4, 3, true, 0},
        {"next with nothing selected", 4, -1, true, 0},
        {"previous from the middle", 4, 2, false, 1},
        {"previous from the first wraps", 4, 0, false, 3},
        {"previous with nothing selected", 4, -1, false, 3},
        {"next on an empty list", 0, -1, true, -1},
        {"previous on an empty list", 0, -1, false, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WindowRig rig;
        const QStringList paths = tracks(rig, c.count);
        // Something has to be playing first, so that the step also has a marker to move. The
        // selection is set after Play because Play itself moves it to the entry it starts.
        if (c.count > 0) {
            rig.pressPlay();
        }
        rig.select(c.selected);
        c.next ? rig.pressNext() : rig.pressPrevious();
        if (c.expectedIndex < 0) {
            EXPECT_TRUE(rig.inStoppedState());
            EXPECT_EQ(rig.window().playlist().selectedIndex(), -1);
            EXPECT_EQ(rig.deck1().FileName(), kNoMedia);
            continue;
        }
        EXPECT_TRUE(rig.inPlayingState());
        EXPECT_EQ(rig.entries(), marked(paths, c.expectedIndex));
        EXPECT_EQ(rig.deck1().FileName(), paths[c.expectedIndex]);
        EXPECT_TRUE(rig.deck1().isPlaying());
        EXPECT_EQ(rig.window().filnum, c.expectedIndex + 1);
    }
}

TEST(StepCommands, AfterClearTheyEndStoppedWithNothingSelected)
{
    for (bool next : {true, false}) {
        SCOPED_TRACE(next ? "next" : "previous");
        WindowRig rig;
        tracks(rig, 3);
        rig.pressPlay();
        // Clear leaves the player in its playing state with an empty list, so it is the step
        // command that finds nothing to play and has to bring the player to a stop.
        rig.pressClear();
        next ? rig.pressNext() : rig.pressPrevious();
        EXPECT_TRUE(rig.inStoppedState());
        EXPECT_EQ(rig.window().playlist().selectedIndex(), -1);
        EXPECT_EQ(rig.deck1().FileName(), kNoMedia);
        EXPECT_FALSE(rig.deck1().isPlaying());
    }
}

TEST(StepCommands, NextStepsFromAClickedEntryAndUnmarksThePlayingOne)
{
    WindowRig rig;
    const QStringList paths = tracks(rig, 7);
    rig.select(2);
    rig.pressPlay();
    // Selecting another entry does not touch the playing one. Next therefore goes from 5 to 6, not
    // from 2 to 3, and the marker has to come off entry 2, which is neither the selected entry nor
    // the new one.
    rig.select(5);
    rig.pressNext();
    EXPECT_EQ(rig.entries(), marked(paths, 6));
    EXPECT_EQ(rig.deck1().FileName(), paths[6]);
}

// Commands given in the second between the end of the last track and the engine's own Stop:
// no entry keeps its marker, and the next Play plays.
TEST(LastSecond, CommandsLeaveNoMarkerAndTheNextPlayPlays)
{
    struct Case
    {
        const char *name;
        void (*command)(WindowRig &);
    };
    const Case cases[] = {
        {"Stop", [](WindowRig &rig) { rig.pressStop(); }},
        {"Next", [](WindowRig &rig) { rig.pressNext(); }},
        {"Remove of another entry",
            [](WindowRig &rig) {
                rig.select(0);
                rig.pressRemove();
            }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WindowRig rig;
        tracks(rig, 3, 30);
        // Starting at the second of three entries leaves entry 0 as one that is not playing, for
        // the Remove case to take out.
        rig.select(1);
        rig.pressPlay();
        playToTheLastSecond(rig);
        c.command(rig);
        rig.secondThenTick();
        for (const QString &text : rig.entries()) {
            // Next may have started a new track, whose entry rightly carries the marker, so the
            // check applies here just when the player has stopped. After the Stop below it applies
            // without condition.
            if (rig.inStoppedState()) {
                EXPECT_FALSE(text.startsWith(kMarker)) << text.toStdString();
            }
        }
        rig.pressStop();
        for (const QString &text : rig.entries()) {
            EXPECT_FALSE(text.startsWith(kMarker)) << text.toStdString();
        }
        // The index comes from the current count because the Remove case has shortened the list. A
        // marker left in an entry's text would reach the deck as part of the file name, which the
        // last check rules out.
        rig.select(rig.window().playlist().count() - 1);
        rig.pressPlay();
        EXPECT_TRUE(rig.deck1().isPlaying());
        EXPECT_FALSE(rig.deck1().FileName().startsWith(kMarker));
    }
}

TEST(Remove, WithNoSelectionRemovesFromTheTop)
{
    WindowRig rig;
    const QStringList paths = tracks(rig, 3);
    // With no selection the first entry goes and the selection stays at -1, so repeated presses
    // empty the list from the top. The fourth press meets an empty list and changes nothing.
    rig.pressRemove();
    EXPECT_EQ(rig.entries(), paths.mid(1));
    EXPECT_EQ(rig.window().playlist().selectedIndex(), -1);
    rig.pressRemove();
    EXPECT_EQ(rig.entries(), paths.mid(2));
    rig.pressRemove();
    rig.pressRemove();
    EXPECT_TRUE(rig.entries().isEmpty());
}

TEST(Remove, OfThePlayingEntryStopsFirst)
{
    // The playing entry is removed once while deck 1 is current and once after a hand-over to deck
    // 2, as the stop has to work from either deck.
    for (int deck : {1, 2}) {
        SCOPED_TRACE(deck);
        WindowRig rig;
        const QStringList paths = tracks(rig, 3, 60);
        rig.pressPlay();
        ASSERT_TRUE(rig.tickUntil([&] { return rig.window().whichplayer == deck; }, 200));
        // filnum is one more than the playing entry's index: 1 gives entry 0 on deck 1, and 2
        // gives entry 1 after the hand-over.
        const int playing = static_cast<int>(rig.window().filnum - 1);
        rig.select(playing);
        rig.pressRemove();
        EXPECT_TRUE(rig.inStoppedState());
        EXPECT_FALSE(rig.deck1().isPlaying());
        EXPECT_FALSE(rig.deck2().isPlaying());
        QStringList expected = paths;
        expected.removeAt(playing);
        EXPECT_EQ(rig.entries(), expected);
        EXPECT_EQ(rig.window().playlist().selectedIndex(), -1);
    }
}

TEST(Remove, OfAnEntryAboveThePlayingOneKeepsMarkerAndNextInStep)
{
    WindowRig rig;
    const QStringList paths = tracks(rig, 4, 60);
    rig.select(2);
    rig.pressPlay();
    rig.select(0);
    rig.pressRemove();
    EXPECT_TRUE(rig.inPlayingState());
    // The playing entry moved up from index 2 to 1, so filnum goes from 3 to 2. Left at 3 in a
    // list that now has three entries, it would point past the end and the fade below would find
    // nothing to play.
    EXPECT_EQ(rig.window().filnum, 2);
    EXPECT_EQ(rig.entries(), (QStringList {paths[1], kMarker + paths[2], paths[3]}));
    // The engine fades into the entry that followed the playing one, and moves the marker there.
    ASSERT_TRUE(rig.tickUntil([&rig] { return rig.window().whichplayer != 1; }, 200));
    EXPECT_EQ(rig.deck2().FileName(), paths[3]);
    EXPECT_EQ(rig.entries(), (QStringList {paths[1], paths[2], kMarker + paths[3]}));
    // Stop takes the marker off the right entry.
    rig.pressStop();
    EXPECT_EQ(rig.entries(), paths.mid(1));
}

TEST(Remove, OfTheIncomingEntryDuringAFadeCallsTheFadeOffAndFadesToTheNextOne)
{
    WindowRig rig;
    const QStringList paths = tracks(rig, 4, 60);
    rig.pressPlay();
    ASSERT_TRUE(rig.tickUntil([&rig] { return rig.window().incrmode == 1; }, 200));
    // The extra second lets deck 2's fader move away from 0, so that the check for 0 after the
    // removal shows a real reset.
    rig.secondThenTick(); // the incoming fader has risen
    ASSERT_GT(rig.fader(2).value(), 0);
    rig.select(1);
    rig.pressRemove();
    EXPECT_TRUE(rig.inPlayingState());
    EXPECT_TRUE(rig.deck1().isPlaying());
    EXPECT_FALSE(rig.deck2().isPlaying());
    // Calling the fade off restores what was there before it: deck 1 fully up, deck 2 silent and
    // stopped. The playing entry stays at index 0, so index 1 now holds the entry that was third,
    // and the next fade picks that one.
    EXPECT_EQ(rig.fader(1).value(), 40);
    EXPECT_EQ(rig.fader(2).value(), 0);
    EXPECT_EQ(rig.window().incrmode, 0);
    EXPECT_EQ(rig.entries(), (QStringList {kMarker + paths[0], paths[2], paths[3]}));

    // The fade starts again at the next tick, with the entry that now follows.
    rig.secondThenTick();
    EXPECT_EQ(rig.window().incrmode, 1);
    EXPECT_EQ(rig.deck2().FileName(), paths[2]);
    EXPECT_TRUE(rig.deck2().isPlaying());
    ASSERT_TRUE(rig.tickUntil([&rig] { return rig.window().whichplayer != 1; }, 60));
    EXPECT_EQ(rig.entries(), (QStringList {paths[0], kMarker + paths[2], paths[3]}));
    EXPECT_EQ(rig.window().filnum, 2);
}

// Entries other than the incoming one removed during a fade that passed over two: the fade goes
// on, and the hand-over marks the entry that fades in wherever it now stands, for the engine keeps
// the playing entry at filnum - 1 and the incoming one at filnum + skipped.
TEST(Remove, DuringAFadeOfAnotherEntryLetsTheFadeGoOnIntoTheIncomingOne)
{
    // The fade runs from index 1, so filnum is 2, with two entries passed over and the incoming
    // one at 2 + 2 = 4. Removing entry 0, 2 or 3 moves the incoming one to 3; removing entry 5
    // leaves it at 4.
    struct Case
    {
        const char *name;
        int removed;
    };
    const Case cases[] = {
        {"above the playing entry", 0},
        {"the first entry passed over", 2},
        {"the second entry passed over", 3},
        {"after the incoming entry", 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WindowRig rig;
        QStringList paths {rig.add("p0.mp3", 60), rig.add("p1.mp3", 60),
            rig.addUnplayable("gone1.mp3"), rig.addUnplayable("gone2.mp3"), rig.add("in.mp3", 60),
            rig.add("after.mp3", 60)};
        const QString incoming = paths[4];
        // Entry 1 plays rather than entry 0, so that there is an entry above it to remove.
        rig.select(1);
        rig.pressPlay();
        ASSERT_TRUE(rig.tickUntil([&rig] { return rig.window().incrmode == 1; }, 200));
        rig.secondThenTick(); // the incoming fader has risen
        ASSERT_EQ(rig.deck2().FileName(), incoming);
        ASSERT_EQ(rig.window().skipped, 2);

        rig.select(c.removed);
        rig.pressRemove();
        paths.removeAt(c.removed);
        EXPECT_TRUE(rig.inPlayingState());
        EXPECT_EQ(rig.window().incrmode, 1);
        EXPECT_TRUE(rig.deck1().isPlaying());
        EXPECT_TRUE(rig.deck2().isPlaying());

        ASSERT_TRUE(rig.tickUntil([&rig] { return rig.window().whichplayer == 2; }, 60));
        // The expected place is looked up in the shortened list: 3 after a removal above the
        // incoming entry and 4 otherwise, which makes filnum 4 or 5 after the hand-over.
        const int at = int(paths.indexOf(incoming));
        EXPECT_EQ(rig.deck2().FileName(), incoming);
        EXPECT_EQ(rig.entries(), marked(paths, at));
        EXPECT_EQ(rig.window().filnum, at + 1);
        for (int i = 0; i < int(paths.size()); ++i) {
            SCOPED_TRACE(paths[i].toStdString());
            // A note belongs to its entry, not to its index: it has to move up with the entry when
            // one above is removed, and must not appear on a neighbour.
            EXPECT_EQ(rig.window().playlist().skipNote(i),
                paths[i].contains(QLatin1String("gone")) ? QStringLiteral("Skipped: file not found")
                                                         : QString());
        }
    }
}

TEST(Remove, OnAnEmptyListDoesNothing)
{
    WindowRig rig;
    rig.pressRemove();
    EXPECT_TRUE(rig.entries().isEmpty());
    EXPECT_TRUE(rig.inStoppedState());
}

TEST(Add, AppendsTheChosenPathAndNothingOnCancel)
{
    WindowRig rig;
    // A path with non-Latin letters, a space and a mixed-case extension has to reach the list
    // unchanged. It is chosen twice, with a cancel in between, and both choices stay: duplicates
    // are allowed.
    const QString chosen = QStringLiteral("/Музыка/My Song.Mp3");
    rig.dialog().answer(chosen);
    rig.pressAdd();
    rig.dialog().cancel();
    rig.pressAdd();
    rig.dialog().answer(chosen);
    rig.pressAdd();
    EXPECT_EQ(rig.entries(), (QStringList {chosen, chosen}));
    // FileName is reset before every opening, so a cancel never adds the earlier choice again.
    EXPECT_EQ(rig.dialog().fileNamesAtOpen(), (QStringList {"", "", ""}));
    for (const QString &filter : rig.dialog().filtersAtOpen()) {
        EXPECT_EQ(
            filter, QStringLiteral("MP3 Files|*.Mp3|Wave Files|*.wav|WinAmp Playlists|*.m3u"));
    }
}

TEST(Add, TouchesNeitherTheMixerStateNorTheDecks)
{
    WindowRig rig;
    tracks(rig, 2);
    rig.pressPlay();
    const qint64 filnum = rig.window().filnum;
    const QStringList log = rig.deck1().log();
    rig.add("more.mp3", 10);
    // Clearing the list during play leaves the deck playing and filnum as it was. During a pause
    // the same command stops the player, as the Pause tests show.
    rig.pressClear();
    EXPECT_EQ(rig.window().filnum, filnum);
    EXPECT_EQ(rig.deck1().log(), log);
    EXPECT_TRUE(rig.inPlayingState());
}

} // namespace

namespace {

// Plays the two 60-second tracks given until a fade from the first into the second runs.
void playIntoAFade(WindowRig &rig)
{
    // This handler is the window's Play. The loop gives up after 60 ticks so that a missing fade
    // fails an assert instead of hanging, and the extra tick after it lets the faders move. A
    // failed assert returns from this helper alone, so the caller has to check for it.
    rig.window().Изображение5_Click();
    for (int tick = 0; tick < 60 && rig.window().incrmode != 1; ++tick) {
        rig.secondThenTick();
    }
    rig.secondThenTick();
    ASSERT_EQ(rig.window().incrmode, 1) << "no fade in 60 ticks";
    ASSERT_TRUE(rig.deck1().isPlaying() && rig.deck2().isPlaying());
}

// One row of the landing table: the command, the selection it starts from, which entries can be
// played and which one should end up playing.
struct Landing
{
    const char *name;
    const char *command; // "play", "next" or "previous"
    int selected;
    std::vector<bool> playable; // entry by entry
    int started; // the entry that plays after the command; -1: none, the player is stopped
    // An entry that becomes playable once the command has passed over it: the player is then
    // stopped and the command given again. -1: none.
    int playableLater = -1;
};

// Play, Next and Previous start the first playable entry from where they land, going down the
// list, as the engine does.
const Landing kLandings[] = {
    {"PlayOnABadEntryPlaysTheNext", "play", 0, {false, true, true}, 1},
    {"PlayPassesOverSeveral", "play", 1, {true, false, false, true}, 3},
    {"PlayWithNothingPlayableLeftStaysStopped", "play", 1, {true, false, false}, -1},
    {"NextOntoABadEntryPlaysTheOneAfter", "next", 0, {true, false, true}, 2},
    {"NextFromTheLastWrapsToABadFirst", "next", 2, {false, true, true}, 1},
    {"PreviousOntoABadEntryPlaysTheOneAfter", "previous", 2, {true, false, true}, 2},
    {"AnEntryPassedOverThatPlaysLaterLosesItsNote", "play", 0, {false, true, true}, 0, 0},
};

// GoogleTest finds this function by the argument's type and uses it to show a failing row by name.
void PrintTo(const Landing &row, std::ostream *out)
{
    *out << row.name;
}

class TransportLanding : public ::testing::TestWithParam<Landing>
{ };

TEST_P(TransportLanding, StartsTheFirstPlayableEntryAndNotesTheOnesPassedOver)
{
    const Landing &row = GetParam();
    WindowRig rig;
    QStringList paths;
    for (size_t i = 0; i < row.playable.size(); ++i) {
        const QString name = QStringLiteral("e%1.mp3").arg(i);
        paths << (row.playable[i] ? rig.add(name, 60) : rig.addUnplayable(name));
    }
    const QLatin1String command(row.command);
    // Gives the row's command, and is called a second time when an entry becomes playable later.
    // The order matters: Play starts from the selection, so that is set first, while Next and
    // Previous need a running player, whose start moves the selection and so has to come before it
    // is set.
    const auto give = [&rig, &row, command] {
        if (command != QLatin1String("play")) {
            rig.window().Изображение5_Click();
        }
        rig.select(row.selected);
        if (command == QLatin1String("play")) {
            rig.window().Изображение5_Click();
        } else if (command == QLatin1String("next")) {
            rig.window().Изображение8_Click();
        } else {
            rig.window().Изображение4_Click();
        }
    };
    give();
    if (row.playableLater >= 0) {
        const QString &path = paths[row.playableLater];
        ASSERT_EQ(rig.window().playlist().skipNote(row.playableLater),
            QStringLiteral("Skipped: file not found"))
            << "the first command passed it over";
        // Makes the entry playable in the library's eyes. When the command is given again it has
        // to be tried afresh and its old note cleared: a note from the first try must not rule it
        // out.
        rig.library().problems.remove(path);
        rig.library().durations.insert(path, 60);
        rig.pressStop();
        give();
    }
    // Works out where the command lands before entries are passed over. Next from 2 in a list of
    // three gives 3, which wraps to 0. The size is added before the remainder is taken because in
    // C++ a negative left side, such as -1 for Previous from 0, would give a negative result.
    const int landed = row.selected + (command == QLatin1String("next") ? 1 : 0)
        - (command == QLatin1String("previous") ? 1 : 0);
    const int from = (landed + int(paths.size())) % int(paths.size());
    if (row.started < 0) {
        EXPECT_TRUE(rig.inStoppedState());
        EXPECT_FALSE(rig.deck1().isPlaying());
        EXPECT_EQ(rig.entries(), paths);
    } else {
        EXPECT_TRUE(rig.inPlayingState());
        EXPECT_TRUE(rig.deck1().isPlaying());
        EXPECT_EQ(rig.deck1().FileName(), paths[row.started]);
        EXPECT_EQ(rig.entries(), marked(paths, row.started));
        EXPECT_EQ(rig.window().playlist().selectedIndex(), row.started);
        EXPECT_EQ(rig.window().filnum, row.started + 1);
    }
    // Landing wraps but the search for a playable entry does not: it ends at the foot of the list.
    // With entries 1 and 2 unplayable and Play given on 1, both are noted and the player stays
    // stopped, although entry 0 could be played.
    const int end = row.started < 0 ? int(paths.size()) : row.started;
    for (int i = 0; i < int(paths.size()); ++i) {
        SCOPED_TRACE(i);
        const bool passedOver = i >= from && i < end;
        EXPECT_EQ(rig.window().playlist().skipNote(i),
            passedOver ? QStringLiteral("Skipped: file not found") : QString());
    }
}

// The rows' names become parts of test names, for which GoogleTest accepts letters, digits and
// underscores and requires that no two be the same.
INSTANTIATE_TEST_SUITE_P(Entries, TransportLanding, ::testing::ValuesIn(kLandings),
    [](const ::testing::TestParamInfo<Landing> &info) { return std::string(info.param.name); });

// Wherever the pause falls, it holds the decks that play in their place, and only they play on
// when it ends: in a fade, both; after the hand-over to deck 2, deck 2 alone.
TEST(Pause, HoldsWhatPlaysAndTheTickChangesNothingUntilPlayResumes)
{
    // Each case brings a fresh player to the state in which the pause is to fall, and asserts that
    // it got there.
    struct Case
    {
        const char *name;
        void (*bringTo)(WindowRig &);
    };
    const Case cases[] = {
        {"in a fade",
            [](WindowRig &rig) {
                tracks(rig, 2, 60);
                playIntoAFade(rig);
            }},
        {"after the hand-over to deck 2",
            [](WindowRig &rig) {
                tracks(rig, 3, 60);
                rig.window().Изображение5_Click();
                ASSERT_TRUE(rig.tickUntil([&rig] { return rig.window().whichplayer == 2; }, 200));
                rig.secondThenTick();
                ASSERT_EQ(rig.window().incrmode, 0);
                ASSERT_TRUE(!rig.deck1().isPlaying() && rig.deck2().isPlaying());
            }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WindowRig rig;
        c.bringTo(rig);
        // A fatal failure inside bringTo leaves just that function, so it has to be asked for
        // here; otherwise the pause would be tested in the wrong state.
        if (testing::Test::HasFatalFailure()) {
            return;
        }
        // The state is recorded before the pause and compared after it. In a fade the current deck
        // is still deck 1, so its panel has to hold and release both decks; after the hand-over
        // deck 1 is silent and must stay so on resuming.
        const bool played[] = {rig.deck1().isPlaying(), rig.deck2().isPlaying()};
        const double positions[] = {rig.deck1().CurrentPosition(), rig.deck2().CurrentPosition()};
        const int faders[] = {rig.fader(1).value(), rig.fader(2).value()};
        const qint64 whichplayer = rig.window().whichplayer;
        const qint64 incrmode = rig.window().incrmode;
        const QStringList entries = rig.entries();
        FakeDeck &current = rig.deck(int(whichplayer));

        current.pressPanelPause();
        EXPECT_TRUE(rig.window().transport().isPaused());
        EXPECT_TRUE(rig.inPlayingState());
        for (int tick = 0; tick < 5; ++tick) {
            rig.secondThenTick();
        }
        EXPECT_FALSE(rig.deck1().isPlaying());
        EXPECT_FALSE(rig.deck2().isPlaying());
        EXPECT_EQ(rig.deck1().CurrentPosition(), positions[0]);
        EXPECT_EQ(rig.deck2().CurrentPosition(), positions[1]);
        EXPECT_EQ(rig.fader(1).value(), faders[0]);
        EXPECT_EQ(rig.fader(2).value(), faders[1]);
        EXPECT_EQ(rig.window().whichplayer, whichplayer);
        EXPECT_EQ(rig.window().incrmode, incrmode);
        EXPECT_EQ(rig.entries(), entries);
        current.pressPanelPause(); // a second pause changes nothing
        EXPECT_TRUE(rig.window().transport().isPaused());

        current.pressPanelPlay();
        EXPECT_FALSE(rig.window().transport().isPaused());
        EXPECT_EQ(rig.deck1().isPlaying(), played[0]);
        EXPECT_EQ(rig.deck2().isPlaying(), played[1]);
        rig.secondThenTick();
        for (int deck : {1, 2}) {
            if (played[deck - 1]) {
                // One second after resuming, a deck that played stands exactly one second further
                // on: the five seconds of the pause are neither counted nor caught up.
                EXPECT_EQ(rig.deck(deck).CurrentPosition(), positions[deck - 1] + 1)
                    << "deck " << deck << " plays on from where it was held";
            }
        }
        if (incrmode == 1) {
            // Progress is the rise of deck 2's fader plus the fall of deck 1's, so it grows
            // whichever of the two moves: 40 and 8 give 8, 36 and 40 give 44. It must not drop
            // back after the pause.
            EXPECT_GE(
                rig.fader(2).value() + (40 - rig.fader(1).value()), faders[1] + (40 - faders[0]))
                << "the fade goes on";
        }
    }
}

TEST(Pause, EndsWithEveryCommandThatEndsPlay)
{
    struct Case
    {
        const char *name;
        void (*command)(WindowRig &);
        bool playsAfter;
    };
    // Next and Previous end the pause by starting another entry; the other commands end it with
    // the player stopped. That includes Clear, which lets a player that is not paused play on.
    const Case cases[] = {
        {"Stop", [](WindowRig &rig) { rig.window().Изображение6_Click(); }, false},
        {"the panel's stop", [](WindowRig &rig) { rig.deck1().pressPanelStop(); }, false},
        {"Next", [](WindowRig &rig) { rig.window().Изображение8_Click(); }, true},
        {"Previous", [](WindowRig &rig) { rig.window().Изображение4_Click(); }, true},
        {"Remove of the playing entry",
            [](WindowRig &rig) {
                rig.select(0);
                rig.window().Изображение1_Click();
            },
            false},
        {"Clear", [](WindowRig &rig) { rig.window().Изображение3_Click(); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WindowRig rig;
        tracks(rig, 3, 60);
        rig.window().Изображение5_Click();
        rig.secondThenTick();
        rig.deck1().pressPanelPause();
        ASSERT_TRUE(rig.window().transport().isPaused());
        c.command(rig);
        EXPECT_FALSE(rig.window().transport().isPaused());
        EXPECT_EQ(rig.inPlayingState(), c.playsAfter);
        EXPECT_EQ(rig.deck1().isPlaying(), c.playsAfter);
        // Counting the marked entries catches both a marker left behind and a second one set: one
        // is right while playing, none when stopped or when the list is empty.
        EXPECT_EQ(rig.entries().filter(QRegularExpression(QStringLiteral("^==> "))).size(),
            c.playsAfter ? 1 : 0);
        // One more tick shows that the new state lasts: nothing kept from the pause starts a
        // stopped player or stops a playing one.
        rig.secondThenTick();
        EXPECT_EQ(rig.inPlayingState(), c.playsAfter);
    }
}

TEST(Pause, OnlyInThePlayingState)
{
    WindowRig rig;
    tracks(rig, 2);
    // With nothing playing, a pause is not remembered; otherwise the next Play could begin in a
    // held state.
    rig.deck1().pressPanelPause();
    EXPECT_FALSE(rig.window().transport().isPaused());
    EXPECT_TRUE(rig.inStoppedState());
}

// Pressed while stopped, the panel's play is the window's Play: the buttons go to the playing
// state, the entry is marked once, the engine ends the list and stops, and the next Play hands
// the deck the bare path. Pressed while playing it does nothing.
TEST(DeckPanel, PlayIsTheWindowsPlayAndItsStopTheWindowsStop)
{
    WindowRig rig;
    const QStringList paths = tracks(rig, 2, 20);
    rig.deck1().pressPanelPlay();
    EXPECT_TRUE(rig.inPlayingState());
    EXPECT_EQ(rig.entries(), marked(paths, 0));
    EXPECT_EQ(rig.deck1().playCalls(), 1);
    // The call count stays at 1, so the second press neither restarts the track nor sets a second
    // marker.
    rig.deck1().pressPanelPlay();
    EXPECT_EQ(rig.deck1().playCalls(), 1);
    EXPECT_EQ(rig.entries(), marked(paths, 0));

    // Two tracks of 20 seconds end well within 60 ticks; the bound keeps a player that fails to
    // stop from looping for ever.
    for (int tick = 0; tick < 60 && rig.inPlayingState(); ++tick) {
        rig.secondThenTick();
    }
    EXPECT_TRUE(rig.inStoppedState()) << "the engine stops the player after the last entry";
    EXPECT_EQ(rig.entries(), paths);

    rig.select(0);
    // Playing the list left the selection elsewhere, so entry 0 is selected again. The press comes
    // from deck 2's panel, yet the track starts on deck 1, because either panel gives the window's
    // Play.
    rig.deck2().pressPanelPlay();
    EXPECT_EQ(rig.deck1().FileName(), paths[0]);
    EXPECT_EQ(rig.entries(), marked(paths, 0));
    rig.deck1().pressPanelStop();
    EXPECT_TRUE(rig.inStoppedState());
    EXPECT_FALSE(rig.deck1().isPlaying());
    EXPECT_EQ(rig.entries(), paths);
}

// A seek on the current deck in the second after it played to its end, before the tick that hands
// over: the deck plays on from there, so the player never stands "playing" with nothing to hear.
TEST(DeckPanel, ASeekOnTheCurrentDeckOfARunningPlayerPlaysOn)
{
    for (const bool paused : {false, true}) {
        SCOPED_TRACE(paused ? "paused" : "playing");
        WindowRig rig;
        tracks(rig, 1, 20);
        rig.window().Изображение5_Click();
        // Time moves on by the full length without a tick, so the deck has stopped by itself while
        // the player still counts as playing.
        rig.advance(20);
        ASSERT_FALSE(rig.deck1().isPlaying()) << "the deck stops by itself at its end";
        if (paused) {
            rig.deck1().pressPanelPause();
        }
        rig.deck1().pressPanelSeek(12);
        // A seek restarts the ended deck when the player runs. During a pause it just moves the
        // position, and the sound waits for the panel's play, which has to start at 12 and not at
        // the end.
        EXPECT_EQ(rig.deck1().isPlaying(), !paused);
        if (paused) {
            rig.deck1().pressPanelPlay();
            EXPECT_TRUE(rig.deck1().isPlaying());
        }
        EXPECT_EQ(rig.deck1().CurrentPosition(), 12);
        // From 12 to the end at 20 there are 8 seconds left, so twelve ticks are enough for the
        // track to end and for the engine to stop the player.
        for (int tick = 0; tick < 12; ++tick) {
            rig.secondThenTick();
        }
        EXPECT_TRUE(rig.inStoppedState()) << "the track ends again, and the player stops";
    }
}

} // namespace
