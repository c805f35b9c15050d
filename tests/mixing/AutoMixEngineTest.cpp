#include "Playlist.h"
#include "WindowRig.h"

#include <QLineEdit>
#include <QSlider>
#include <gtest/gtest.h>

namespace {

const QString kMarker = Playlist::kMarker;

Deck &currentDeck(WindowRig &rig)
{
    return rig.window().whichplayer == 2 ? static_cast<Deck &>(rig.deck2()) : rig.deck1();
}

double secondsLeft(const Deck &deck)
{
    return deck.Duration() - deck.CurrentPosition();
}

void setLength(WindowRig &rig, const char *text)
{
    rig.window().Текст2->setText(QString::fromLatin1(text));
}

QString lengthText(WindowRig &rig)
{
    return rig.window().Текст2->text();
}

// Presses Play and lets the first tick come `offset` seconds later; the next ticks follow a
// second apart.
void playWithTicksAt(WindowRig &rig, double offset)
{
    rig.pressPlay();
    rig.secondThenTick(offset);
}

// Ticks until the current deck has `seconds` or fewer left at the next tick.
void tickUntilNextTickLeaves(WindowRig &rig, double seconds)
{
    ASSERT_TRUE(
        rig.tickUntil([&] { return secondsLeft(currentDeck(rig)) - 1.0 <= seconds; }, 100000))
        << "the current deck never got to " << seconds << " s left";
}

struct FaderTick
{
    double secondsLeft;
    int incoming;
    int outgoing;
    bool operator==(const FaderTick &) const = default;
};

std::ostream &operator<<(std::ostream &out, const FaderTick &t)
{
    return out << "{" << t.secondsLeft << " s left: in " << t.incoming << ", out " << t.outgoing
               << "}";
}

// The faders at every tick of a fade from deck 1 (a 200-second track) into deck 2, from the tick
// on which the fade starts up to the tick before the hand-over. With `stopFirst` the incoming
// fader starts at 0, otherwise at 10 as after start-up.
std::vector<FaderTick> fadeFromDeck1(const char *length, bool stopFirst, double offset = 0.5)
{
    WindowRig rig;
    rig.add("one.mp3", 200);
    rig.add("two.mp3", 200);
    setLength(rig, length);
    if (stopFirst) {
        rig.pressStop();
    }
    playWithTicksAt(rig, offset);
    std::vector<FaderTick> ticks;
    for (int guard = 0; guard < 400 && rig.window().whichplayer == 1; ++guard) {
        if (rig.window().incrmode == 1 && secondsLeft(rig.deck1()) > 0) {
            ticks.push_back({secondsLeft(rig.deck1()), rig.fader(2).value(), rig.fader(1).value()});
        }
        rig.secondThenTick();
    }
    return ticks;
}

std::vector<FaderTick> expectedDefaultTimeline()
{
    // 25-second fade, step 3.2: the incoming fader rises 3 a tick and holds at 40 after writing 42;
    // then the outgoing one falls 3 a tick.
    std::vector<FaderTick> rows;
    rows.reserve(25);
    const int incoming[] = {3, 6, 9, 12, 15, 18, 21, 24, 27, 30, 33, 36, 39, 40, 40, 40, 40, 40, 40,
        40, 40, 40, 40, 40, 40};
    const int outgoing[] = {40, 40, 40, 40, 40, 40, 40, 40, 40, 40, 40, 40, 40, 40, 37, 34, 31, 28,
        25, 22, 19, 16, 13, 10, 7};
    for (int row = 0; row < 25; ++row) {
        rows.push_back({24.5 - row, incoming[row], outgoing[row]});
    }
    return rows;
}

TEST(AutoMix, DefaultFadeFollowsTheWorkedTimelineTickByTick)
{
    const auto ticks = fadeFromDeck1("25", true);
    const auto expected = expectedDefaultTimeline();
    ASSERT_EQ(ticks.size(), expected.size());
    for (size_t row = 0; row < expected.size(); ++row) {
        SCOPED_TRACE(testing::Message() << "tick " << row + 1);
        EXPECT_EQ(ticks[row], expected[row]);
    }
}

TEST(AutoMix, TheHandOverTickMovesTheOutgoingFaderThenCutsIt)
{
    WindowRig rig;
    const QString first = rig.add("one.mp3", 200);
    const QString second = rig.add("two.mp3", 180);
    rig.pressStop();
    playWithTicksAt(rig, 0.5);
    tickUntilNextTickLeaves(rig, 0);
    ASSERT_EQ(rig.fader(1).value(), 7);
    EXPECT_EQ(rig.deck2().FileName(), second);
    EXPECT_TRUE(rig.deck2().isPlaying());

    const size_t writesBefore = rig.deck1().volumeWrites().size();
    rig.secondThenTick();
    const std::vector<int> &writes = rig.deck1().volumeWrites();
    ASSERT_EQ(writes.size(), writesBefore + 2);
    EXPECT_EQ(writes[writes.size() - 2], -3600); // 7 - 3.2 rounds to 4
    EXPECT_EQ(writes.back(), -4000);
    EXPECT_EQ(rig.fader(1).value(), 0);
    EXPECT_EQ(rig.fader(2).value(), 40);
    EXPECT_EQ(rig.deck2().volume(), 0);
    EXPECT_EQ(rig.window().whichplayer, 2);
    EXPECT_EQ(rig.window().incrmode, 0);
    EXPECT_EQ(rig.window().filnum, 2);
    EXPECT_EQ(rig.deck1().CurrentPosition(), 0);
    EXPECT_FALSE(rig.deck1().isPlaying());
    EXPECT_EQ(rig.entries(), (QStringList {first, kMarker + second}));
    EXPECT_EQ(rig.window().playlist().selectedIndex(), 1);
    EXPECT_TRUE(rig.deck2().isVisible());
    EXPECT_FALSE(rig.deck1().isVisible());
}

TEST(AutoMix, FirstFadeAfterStartUpRisesFromTen)
{
    const auto ticks = fadeFromDeck1("25", false);
    std::vector<int> incoming;
    std::vector<int> outgoing;
    for (const FaderTick &t : ticks) {
        incoming.push_back(t.incoming);
        outgoing.push_back(t.outgoing);
    }
    ASSERT_EQ(ticks.size(), 25u);
    EXPECT_EQ(std::vector<int>(incoming.begin(), incoming.begin() + 10),
        (std::vector<int> {13, 16, 19, 22, 25, 28, 31, 34, 37, 40}));
    EXPECT_EQ(std::vector<int>(outgoing.begin() + 10, outgoing.end()),
        (std::vector<int> {37, 34, 31, 28, 25, 22, 19, 16, 13, 10, 7, 4, 1, 0, 0}));
    EXPECT_EQ(ticks[23].secondsLeft, 1.5); // written -2 there, held at 0
}

TEST(AutoMix, FadeStepsForOtherLengths)
{
    struct Case
    {
        const char *length;
        std::vector<int> incoming;
        std::vector<int> outgoingFirst;
        int outgoingWithHalfASecondLeft;
    };
    const Case cases[] = {
        {"32", {2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30, 32, 34, 36, 38, 40},
            {38, 36, 34}, 16},
        {"10", {8, 16, 24, 32, 40}, {32, 24, 16, 8, 0}, 0},
        {"0.5", {40}, {}, 40},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.length);
        const auto ticks = fadeFromDeck1(c.length, true);
        ASSERT_GE(ticks.size(), c.incoming.size() + c.outgoingFirst.size());
        for (size_t i = 0; i < c.incoming.size(); ++i) {
            EXPECT_EQ(ticks[i].incoming, c.incoming[i]) << "tick " << i + 1;
            EXPECT_EQ(ticks[i].outgoing, 40) << "tick " << i + 1;
        }
        for (size_t i = 0; i < c.outgoingFirst.size(); ++i) {
            const FaderTick &t = ticks[c.incoming.size() + i];
            EXPECT_EQ(t.incoming, 40);
            EXPECT_EQ(t.outgoing, c.outgoingFirst[i]);
        }
        EXPECT_EQ(ticks.back().secondsLeft, 0.5);
        EXPECT_EQ(ticks.back().outgoing, c.outgoingWithHalfASecondLeft);
    }
}

TEST(AutoMix, AHalfSecondFadeCutsTheOutgoingDeckOnTheEndTick)
{
    WindowRig rig;
    rig.add("one.mp3", 200);
    rig.add("two.mp3", 200);
    setLength(rig, "0.5");
    rig.pressStop();
    playWithTicksAt(rig, 0.5);
    tickUntilNextTickLeaves(rig, 0.5);
    rig.secondThenTick();
    EXPECT_EQ(rig.window().incrmode, 1);
    EXPECT_EQ(rig.fader(2).value(), 40); // written 160
    const size_t writesBefore = rig.deck1().volumeWrites().size();
    rig.secondThenTick();
    // Written -120 and held at 0, then the hand-over's own write of 0 changes nothing.
    EXPECT_EQ(rig.deck1().volumeWrites().size(), writesBefore + 1);
    EXPECT_EQ(rig.deck1().volume(), -4000);
    EXPECT_EQ(rig.window().whichplayer, 2);
}

TEST(AutoMix, FadeStartsOnTheTickWithExactlyTheLengthLeft)
{
    const auto ticks = fadeFromDeck1("25", true, 1.0);
    ASSERT_FALSE(ticks.empty());
    EXPECT_EQ(ticks.front().secondsLeft, 25.0);
    EXPECT_EQ(ticks.front().incoming, 3);
}

TEST(AutoMix, LengthIsClampedToHalfTheCurrentTrack)
{
    struct Case
    {
        double trackSeconds;
        const char *typed;
        const char *afterFirstTick;
    };
    const Case cases[] = {
        {30, "25", "15"},
        {50, "25", "25"},
        {49.5, "25", "24.75"},
        {200, "25", "25"},
        {30, "15", "15"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.trackSeconds);
        WindowRig rig;
        rig.add("one.mp3", c.trackSeconds);
        setLength(rig, c.typed);
        playWithTicksAt(rig, 0.5);
        EXPECT_EQ(lengthText(rig), QString::fromLatin1(c.afterFirstTick));
    }
}

// A long file's length may first be an estimate, which the exact one soon replaces. Neither the
// clamp nor the fade start goes by the estimate: the box never shows a figure made from it, and
// a fade that the estimate would start waits for the exact length.
TEST(AutoMix, ClampAndFadeStartWaitForTheExactLength)
{
    WindowRig rig;
    const QString first = rig.add("long.mp3", 30);
    rig.add("next.mp3", 200);
    // Half of it would be written into the box, and it leaves less than 25 s at the first tick.
    rig.library().estimates[first] = 12;
    playWithTicksAt(rig, 0.5);
    ASSERT_FALSE(rig.deck1().isDurationExact());
    rig.secondThenTick();
    EXPECT_EQ(lengthText(rig), QStringLiteral("25"));
    EXPECT_EQ(rig.window().incrmode, 0);
    EXPECT_FALSE(rig.deck2().isPlaying());

    rig.deck1().settleDuration();
    rig.secondThenTick();
    EXPECT_EQ(lengthText(rig), QStringLiteral("15"));
    EXPECT_EQ(rig.window().incrmode, 0);
    // From then on the fade starts as for any track: with 15 s left.
    ASSERT_TRUE(rig.tickUntil([&rig] { return rig.window().incrmode == 1; }, 40));
    EXPECT_LE(secondsLeft(rig.deck1()), 15);
    EXPECT_GT(secondsLeft(rig.deck1()), 14);
}

TEST(AutoMix, ClampedLengthStaysForLaterTracks)
{
    WindowRig rig;
    rig.add("short.mp3", 30);
    rig.add("long.mp3", 200);
    rig.add("third.mp3", 200);
    rig.pressStop();
    playWithTicksAt(rig, 0.5);
    EXPECT_EQ(lengthText(rig), QStringLiteral("15"));
    // The second track fades out with the clamped length: its fade starts with 15 s or less left.
    ASSERT_TRUE(rig.tickUntil([&rig] { return rig.window().whichplayer == 2; }, 400));
    // Until its fade starts, every tick finds more than 15 s left.
    ASSERT_TRUE(rig.tickUntil(
        [&rig] {
            if (rig.window().incrmode != 0) {
                return true;
            }
            EXPECT_GT(secondsLeft(rig.deck2()), 15);
            return false;
        },
        400));
    EXPECT_LE(secondsLeft(rig.deck2()), 15);
    EXPECT_GT(secondsLeft(rig.deck2()), 14);
    EXPECT_EQ(lengthText(rig), QStringLiteral("15"));
}

TEST(AutoMix, ClampRunsInTheStoppedStateAgainstTheCurrentDecksTrack)
{
    WindowRig rig;
    rig.add("one.mp3", 60);
    playWithTicksAt(rig, 0.5);
    rig.pressStop();
    ASSERT_TRUE(rig.inStoppedState());
    setLength(rig, "40");
    rig.tick();
    EXPECT_EQ(lengthText(rig), QStringLiteral("30"));
    EXPECT_TRUE(rig.inStoppedState());
}

TEST(AutoMix, HandOverToDeck2RunsDeck2sBlockInTheSameTick)
{
    WindowRig rig;
    rig.add("long.mp3", 200);
    const QString shortTrack = rig.add("short.mp3", 30);
    const QString third = rig.add("third.mp3", 200);
    rig.pressStop();
    playWithTicksAt(rig, 0.5);
    tickUntilNextTickLeaves(rig, 0);
    ASSERT_EQ(rig.deck2().FileName(), shortTrack);
    EXPECT_EQ(lengthText(rig), QStringLiteral("25"));

    rig.deck1().clearLog();
    rig.secondThenTick();
    EXPECT_EQ(rig.window().whichplayer, 2);
    EXPECT_DOUBLE_EQ(secondsLeft(rig.deck2()), 5);
    EXPECT_EQ(lengthText(rig), QStringLiteral("15"));
    EXPECT_EQ(rig.deck1().FileName(), third);
    EXPECT_TRUE(rig.deck1().isPlaying());
    EXPECT_EQ(rig.window().incrmode, 1);
    EXPECT_EQ(rig.fader(1).value(), 5); // 0 + 40 / 7.5
}

TEST(AutoMix, HandOverToDeck1EndsTheTick)
{
    WindowRig rig;
    rig.add("a.mp3", 60);
    rig.add("b.mp3", 60);
    rig.add("c.mp3", 12);
    const QString d = rig.add("d.mp3", 60);
    setLength(rig, "10");
    playWithTicksAt(rig, 0.5);
    ASSERT_TRUE(rig.tickUntil([&rig] { return rig.window().whichplayer == 2; }, 200));
    ASSERT_TRUE(rig.tickUntil([&rig] { return rig.window().whichplayer != 2; }, 200));
    // Deck 2 ended in this tick. Had deck 1's block run for the new current deck, it would have
    // clamped the length to half of its 12-second track and started the next fade.
    EXPECT_EQ(rig.window().incrmode, 0);
    EXPECT_EQ(lengthText(rig), QStringLiteral("10"));
    EXPECT_NE(rig.deck2().FileName(), d);
    EXPECT_TRUE(rig.deck1().isVisible());

    rig.secondThenTick();
    EXPECT_EQ(lengthText(rig), QStringLiteral("6"));
    EXPECT_EQ(rig.deck2().FileName(), d);
    EXPECT_EQ(rig.window().incrmode, 1);
}

TEST(AutoMix, LastEntryNeverFadesAndThePlayerStopsOnTheNextTick)
{
    WindowRig rig;
    const QString a = rig.add("a.mp3", 100);
    const QString b = rig.add("b.mp3", 100);
    playWithTicksAt(rig, 0.5);
    ASSERT_TRUE(rig.tickUntil([&rig] { return rig.window().whichplayer == 2; }, 200));
    const QString deck1File = rig.deck1().FileName();
    ASSERT_TRUE(rig.tickUntil(
        [&rig] {
            if (rig.window().filnum != 2) {
                return true;
            }
            EXPECT_EQ(rig.window().incrmode, 0) << "the last entry must not fade";
            return false;
        },
        200));
    EXPECT_EQ(rig.deck1().FileName(), deck1File);
    EXPECT_EQ(rig.window().filnum, 3);
    EXPECT_EQ(rig.deck2().CurrentPosition(), 0);
    EXPECT_TRUE(rig.inPlayingState());
    EXPECT_EQ(rig.entries(), (QStringList {a, kMarker + b}));

    rig.secondThenTick();
    EXPECT_TRUE(rig.inStoppedState());
    EXPECT_EQ(rig.entries(), (QStringList {a, b}));
    EXPECT_FALSE(rig.deck1().isPlaying());
    EXPECT_FALSE(rig.deck2().isPlaying());
}

TEST(AutoMix, ClearDuringPlaybackStopsOnTheNextTick)
{
    WindowRig rig;
    rig.add("a.mp3", 100);
    rig.add("b.mp3", 100);
    playWithTicksAt(rig, 0.5);
    rig.pressClear();
    EXPECT_TRUE(rig.inPlayingState());
    EXPECT_TRUE(rig.deck1().isPlaying());
    rig.secondThenTick();
    EXPECT_TRUE(rig.inStoppedState());
    EXPECT_FALSE(rig.deck1().isPlaying());
}

TEST(AutoMix, RemovingAnEntryAboveInTheLastSecondStillStopsWithNoMarker)
{
    WindowRig rig;
    const QString a = rig.add("a.mp3", 100);
    const QString b = rig.add("b.mp3", 30);
    rig.select(1);
    playWithTicksAt(rig, 0.5);
    ASSERT_TRUE(rig.tickUntil([&rig] { return rig.window().filnum == 3; }, 300));
    rig.select(0);
    rig.pressRemove();
    EXPECT_EQ(rig.entries(), (QStringList {kMarker + b}));
    rig.secondThenTick();
    EXPECT_TRUE(rig.inStoppedState());
    EXPECT_EQ(rig.entries(), (QStringList {b}));
}

TEST(AutoMix, BeforeTheFirstPlayTicksChangeNothing)
{
    WindowRig rig;
    const QString a = rig.add("a.mp3", 30);
    const QString b = rig.add("b.mp3", 30);
    for (int i = 0; i < 5; ++i) {
        rig.secondThenTick();
    }
    EXPECT_FALSE(rig.window().filnum.isSet());
    EXPECT_FALSE(rig.window().incrmode.isSet());
    EXPECT_EQ(rig.entries(), (QStringList {a, b}));
    EXPECT_EQ(rig.deck1().FileName(), kNoMedia);
    EXPECT_EQ(rig.deck2().FileName(), kNoMedia);
    EXPECT_EQ(lengthText(rig), QStringLiteral("25"));
    EXPECT_TRUE(rig.inStoppedState());
    EXPECT_TRUE(rig.deck1().isVisible());
    EXPECT_FALSE(rig.deck2().isVisible());
}

TEST(AutoMix, VisibleDeckIsTheCurrentDeckAfterEveryTick)
{
    WindowRig rig;
    for (int i = 0; i < 4; ++i) {
        rig.add(QStringLiteral("t%1.mp3").arg(i), 40);
    }
    playWithTicksAt(rig, 0.5);
    for (int tick = 0; tick < 200; ++tick) {
        SCOPED_TRACE(tick);
        const int current = static_cast<int>(rig.window().whichplayer.value());
        EXPECT_TRUE(rig.deck(current).isVisible());
        EXPECT_FALSE(rig.deck(3 - current).isVisible());
        rig.secondThenTick();
    }
    EXPECT_TRUE(rig.inStoppedState());
}

TEST(AutoMix, DecimalCommaLocaleWritesACommaThatReadsBackAsTheWholePart)
{
    const QByteArray saved = qgetenv("LC_ALL");
    qputenv("LC_ALL", "de_DE.UTF-8");
    WindowRig rig;
    qputenv("LC_ALL", saved);
    rig.add("long.mp3", 225);
    setLength(rig, "200");
    playWithTicksAt(rig, 0.5);
    EXPECT_EQ(lengthText(rig), QStringLiteral("112,5"));
    // 112 is below half the track: the text is not rewritten again.
    rig.secondThenTick();
    EXPECT_EQ(lengthText(rig), QStringLiteral("112,5"));
}

TEST(AutoMix, NegativeLengthNeverStartsAFadeAndCutsToTheNextEntry)
{
    WindowRig rig;
    rig.add("a.mp3", 60);
    const QString b = rig.add("b.mp3", 60);
    setLength(rig, "-5");
    playWithTicksAt(rig, 0.5);
    for (int tick = 0; tick < 70 && rig.window().whichplayer == 1; ++tick) {
        EXPECT_EQ(rig.window().incrmode, 0);
        EXPECT_FALSE(rig.deck2().isPlaying());
        rig.secondThenTick();
    }
    ASSERT_EQ(rig.window().whichplayer, 2) << "no hand-over in 70 ticks of a 60 s track";
    // No fade brought the next entry in, so the hand-over starts it at full level at once: the
    // player never stands "playing" on a deck that has nothing to play.
    EXPECT_EQ(rig.deck2().FileName(), b);
    EXPECT_TRUE(rig.deck2().isPlaying());
    EXPECT_EQ(rig.entry(1), kMarker + b);
    EXPECT_EQ(rig.fader(2).value(), 40);
    EXPECT_EQ(rig.fader(1).value(), 0);
    EXPECT_EQ(rig.window().filnum, 2);
}

TEST(AutoMix, NothingTypedIntoTheBoxMakesTheEngineFail)
{
    const char *const texts[] = {"0", "-0", "1E-300", "4.9E-324", "1E400", "-1E400", "&HFFFFFFFF",
        "abc", "", "0.0000001", "1e308"};
    for (const char *text : texts) {
        SCOPED_TRACE(text);
        WindowRig rig;
        rig.add("a.mp3", 20);
        rig.add("b.mp3", 20);
        rig.add("c.mp3", 20);
        setLength(rig, text);
        playWithTicksAt(rig, 0.5);
        for (int tick = 0; tick < 200 && !rig.inStoppedState(); ++tick) {
            rig.secondThenTick();
            for (int number : {1, 2}) {
                EXPECT_GE(rig.fader(number).value(), 0);
                EXPECT_LE(rig.fader(number).value(), 40);
            }
        }
    }
}

TEST(AutoMix, ZeroLengthHandsOverWithoutARamp)
{
    WindowRig rig;
    rig.add("a.mp3", 20);
    const QString b = rig.add("b.mp3", 20);
    setLength(rig, "0");
    rig.pressStop();
    playWithTicksAt(rig, 0.5);
    tickUntilNextTickLeaves(rig, 0);
    EXPECT_EQ(rig.window().incrmode, 0);
    rig.secondThenTick();
    // The fade starts on the end tick, the unbounded step takes the incoming fader straight to
    // 40, and the hand-over follows in the same tick.
    EXPECT_EQ(rig.deck2().FileName(), b);
    EXPECT_TRUE(rig.deck2().isPlaying());
    EXPECT_EQ(rig.fader(2).value(), 40);
    EXPECT_EQ(rig.fader(1).value(), 0);
    EXPECT_EQ(rig.window().whichplayer, 2);
}

} // namespace

namespace {

// An entry added in the second between the end of the last track and the engine's stop: the
// player stops at the next tick all the same, and the entry waits for the next Play.
TEST(AutoMix, AfterTheLastTrackTheNextTickStopsWhateverWasAdded)
{
    for (const bool playable : {true, false}) {
        SCOPED_TRACE(playable ? "a playable entry" : "an unplayable entry");
        WindowRig rig;
        const QString first = rig.add("first.mp3", 30);
        rig.window().Изображение5_Click();
        rig.advance(30);
        rig.tick(); // the end of the only track
        ASSERT_TRUE(rig.inPlayingState());
        const QString added = playable ? rig.add("added.mp3", 30) : rig.addUnplayable("added.mp3");
        rig.tick();
        EXPECT_TRUE(rig.inStoppedState());
        EXPECT_EQ(rig.entries(), (QStringList {first, added}));
        EXPECT_FALSE(rig.deck1().isPlaying() || rig.deck2().isPlaying());
        rig.window().Изображение5_Click();
        EXPECT_EQ(rig.deck1().FileName(), first);
    }
}

// Clear while playing stops the player at the next tick, also when entries are added before it:
// left going, the incoming deck would play on with a cleared entry while the marker went to a new
// one.
TEST(AutoMix, AClearWhilePlayingStopsAtTheNextTickWhateverIsAddedBeforeIt)
{
    WindowRig rig;
    rig.add("a.mp3", 20);
    rig.add("b.mp3", 20);
    setLength(rig, "4");
    rig.window().Изображение5_Click();
    for (int tick = 0; tick < 20 && rig.window().incrmode != 1; ++tick) {
        rig.secondThenTick();
    }
    ASSERT_EQ(rig.window().incrmode, 1);
    rig.window().Изображение3_Click();
    const QString c = rig.add("c.mp3", 20);
    const QString d = rig.addUnplayable("d.mp3");
    rig.secondThenTick();
    EXPECT_TRUE(rig.inStoppedState());
    EXPECT_FALSE(rig.deck1().isPlaying() || rig.deck2().isPlaying());
    EXPECT_EQ(rig.entries(), (QStringList {c, d}));
}

// The engine ticks in the stopped state too, and the seek bar can put a stopped deck near its end:
// no fade starts there, for a deck never plays behind the transport's back.
TEST(AutoMix, AStoppedDeckPutNearItsEndStartsNoFade)
{
    WindowRig rig;
    rig.add("a.mp3", 60);
    rig.addUnplayable("gone.mp3");
    rig.add("c.mp3", 60);
    rig.window().Изображение5_Click();
    rig.window().Изображение6_Click();
    rig.deck1().pressPanelSeek(59);
    rig.deck2().clearLog();
    for (int tick = 0; tick < 3; ++tick) {
        rig.secondThenTick();
    }
    EXPECT_TRUE(rig.inStoppedState());
    EXPECT_TRUE(rig.deck2().log().isEmpty()) << qPrintable(rig.deck2().log().join(", "));
    EXPECT_FALSE(rig.deck1().isPlaying() || rig.deck2().isPlaying());
    EXPECT_EQ(rig.window().playlist().skipNote(1), QString()) << "nothing was tried";
}

// A playlist entry of the table below: a track of `seconds`, or, with 0, one no deck can play
// for `problem`.
struct Entry
{
    const char *name;
    double seconds;
    Deck::MediaProblem problem = Deck::MediaProblem::NotFound;
};

struct PlaylistCase
{
    const char *name;
    std::vector<Entry> entries;
    // The entries whose tracks played, in order.
    std::vector<const char *> played;
    // The ticks (counted from 1, the first a second after Play) at which the other deck
    // started the next track, and at which the engine handed over to it.
    std::vector<int> fadeStarts;
    std::vector<int> handOvers;
    // The tick at which the player stopped; 0 when Play left it stopped.
    int stoppedAt;
    // The tooltips the entries show at the end, in list order.
    std::vector<const char *> notes;
};

constexpr auto kGone = Deck::MediaProblem::NotFound;
constexpr auto kNoAudio = Deck::MediaProblem::NotAudio;
constexpr auto kEmptyList = Deck::MediaProblem::NothingPlayable;

// 20-second tracks with a 4-second fade, ticks a whole second after Play: the next track comes in
// on tick 16 (4 s left) and takes over on tick 20, at the end; the last one ends on tick 36 and
// the player stops on tick 37. An unplayable entry changes none of that.
const PlaylistCase kPlaylistCases[] = {
    {"GoodBadGood", {{"a.mp3", 20}, {"b.mp3", 0, kNoAudio}, {"c.mp3", 20}}, {"a.mp3", "c.mp3"},
        {16}, {20}, 37, {"", "Skipped: not audio", ""}},
    {"BadFirst", {{"a.mp3", 0, kGone}, {"b.mp3", 20}, {"c.mp3", 20}}, {"b.mp3", "c.mp3"}, {16},
        {20}, 37, {"Skipped: file not found", "", ""}},
    {"OnlyBad", {{"a.mp3", 0, kGone}, {"b.m4a", 0, kNoAudio}}, {}, {}, {}, 0,
        {"Skipped: file not found", "Skipped: not audio"}},
    {"BadLast", {{"a.mp3", 20}, {"b.mp3", 20}, {"c.mp3", 0, kNoAudio}}, {"a.mp3", "b.mp3"}, {16},
        {20}, 37, {"", "", "Skipped: not audio"}},
    {"BadPlaylistBetween", {{"a.mp3", 20}, {"l.m3u", 0, kEmptyList}, {"c.mp3", 20}},
        {"a.mp3", "c.mp3"}, {16}, {20}, 37, {"", "Skipped: nothing playable in the playlist", ""}},
    {"TwoBadBetween", {{"a.mp3", 20}, {"b", 0, kGone}, {"c.mp3", 0, kNoAudio}, {"d.mp3", 20}},
        {"a.mp3", "d.mp3"}, {16}, {20}, 37,
        {"", "Skipped: file not found", "Skipped: not audio", ""}},
    {"ThreeGood", {{"a.mp3", 20}, {"b.mp3", 20}, {"c.mp3", 20}}, {"a.mp3", "b.mp3", "c.mp3"},
        {16, 32}, {20, 36}, 53, {"", "", ""}},
};

void PrintTo(const PlaylistCase &row, std::ostream *out)
{
    *out << row.name;
}

class PlaylistThroughTheEngine : public ::testing::TestWithParam<PlaylistCase>
{ };

TEST_P(PlaylistThroughTheEngine, PlaysThePlayableEntriesInOrderWithNoSilence)
{
    const PlaylistCase &row = GetParam();
    WindowRig rig;
    for (const Entry &entry : row.entries) {
        if (entry.seconds > 0) {
            rig.add(QString::fromLatin1(entry.name), entry.seconds);
        } else {
            rig.addUnplayable(QString::fromLatin1(entry.name), entry.problem);
        }
    }
    setLength(rig, "4");
    rig.window().Изображение5_Click();

    const auto name = [](const QString &path) { return path.section(QLatin1Char('/'), -1); };
    std::vector<std::string> played;
    std::vector<int> fadeStarts;
    std::vector<int> handOvers;
    int stoppedAt = 0;
    int silentTicks = 0;
    if (rig.inPlayingState()) {
        played.push_back(name(rig.deck1().FileName()).toStdString());
    }
    for (int tick = 1; tick <= 120 && rig.inPlayingState(); ++tick) {
        rig.deck1().clearLog();
        rig.deck2().clearLog();
        const qint64 before = rig.window().whichplayer;
        rig.secondThenTick();
        for (FakeDeck *deck : {&rig.deck1(), &rig.deck2()}) {
            if (deck->log().contains(QStringLiteral("Play"))) {
                fadeStarts.push_back(tick);
                EXPECT_TRUE(deck->isPlaying())
                    << "tick " << tick << ": " << qPrintable(deck->FileName());
            }
        }
        if (rig.window().whichplayer != before && rig.inPlayingState()) {
            handOvers.push_back(tick);
            Deck &current = currentDeck(rig);
            played.push_back(name(current.FileName()).toStdString());
            // The marker names the file the current deck plays.
            EXPECT_EQ(rig.entry(int(rig.window().filnum) - 1), kMarker + current.FileName());
        }
        if (!rig.inPlayingState()) {
            stoppedAt = tick;
        } else {
            silentTicks = rig.deck1().isPlaying() || rig.deck2().isPlaying() ? 0 : silentTicks + 1;
            EXPECT_LE(silentTicks, 1) << "tick " << tick << ": playing with nothing to hear";
        }
    }
    std::vector<std::string> expectedPlayed(row.played.begin(), row.played.end());
    EXPECT_EQ(played, expectedPlayed);
    EXPECT_EQ(fadeStarts, row.fadeStarts);
    EXPECT_EQ(handOvers, row.handOvers);
    EXPECT_EQ(stoppedAt, row.stoppedAt);
    EXPECT_TRUE(rig.inStoppedState());
    ASSERT_EQ(rig.window().playlist().count(), int(row.entries.size()));
    for (int i = 0; i < int(row.entries.size()); ++i) {
        SCOPED_TRACE(row.entries[size_t(i)].name);
        // Every entry keeps its text, and none keeps the marker.
        EXPECT_EQ(
            rig.entry(i), QStringLiteral("/music/") + QLatin1String(row.entries[size_t(i)].name));
        EXPECT_EQ(rig.window().playlist().skipNote(i), QString::fromLatin1(row.notes[size_t(i)]));
    }
}

INSTANTIATE_TEST_SUITE_P(Playlists, PlaylistThroughTheEngine, ::testing::ValuesIn(kPlaylistCases),
    [](const ::testing::TestParamInfo<PlaylistCase> &info) {
        return std::string(info.param.name);
    });

} // namespace
