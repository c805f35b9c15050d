#include "DeckPanel.h"

#include "DeckRig.h"

#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <sndfile.h>

using namespace fixtures;

namespace {

QString panelWav()
{
    QString path = pathFor(QStringLiteral("panel.wav"));
    writeSound(path, 48000, 2, 4 * 48000, sine(480, 48000));
    return path;
}

DeckPanel &panelOf(DeckRig &rig)
{
    return *qobject_cast<DeckPanel *>(rig.deck().panel());
}

} // namespace

TEST(DeckPanel, IsASmallChildOfTheWindowWithTheTransportButtons)
{
    DeckRig rig;
    DeckPanel &panel = panelOf(rig);
    EXPECT_EQ(panel.parentWidget(), &rig.window);
    EXPECT_EQ(panel.size(), QSize(209, 41));
    for (QToolButton *button : {panel.playButton(), panel.pauseButton(), panel.stopButton()}) {
        EXPECT_TRUE(button->isVisibleTo(&rig.window));
        EXPECT_TRUE(button->isEnabled());
        EXPECT_TRUE(panel.rect().contains(button->geometry()));
    }
    for (QToolButton *button : {panel.previousMarkerButton(), panel.nextMarkerButton()}) {
        EXPECT_TRUE(button->isVisibleTo(&rig.window));
        EXPECT_FALSE(button->isEnabled());
    }
    EXPECT_TRUE(panel.rect().contains(panel.seekBar()->geometry()));
}

TEST(DeckPanel, WithoutPlayableMediaTheSeekBarIsDisabledAndEmpty)
{
    DeckRig rig;
    DeckPanel &panel = panelOf(rig);
    EXPECT_FALSE(panel.seekBar()->isEnabled());
    EXPECT_EQ(panel.seekBar()->value(), 0);
    rig.deck().setFileName(panelWav());
    EXPECT_TRUE(panel.seekBar()->isEnabled());
    rig.deck().setCurrentPosition(2.0);
    EXPECT_EQ(panel.seekBar()->value(), DeckPanel::kSeekSteps / 2);
    for (const QString &nothing : {pathFor(QStringLiteral("no such.wav")), kNoMedia}) {
        rig.deck().setFileName(nothing);
        EXPECT_FALSE(panel.seekBar()->isEnabled());
        EXPECT_EQ(panel.seekBar()->value(), 0);
    }
}

// The panel's transport buttons are the player's: they ask whoever owns the decks, and never
// start or stop the deck themselves.
TEST(DeckPanel, ButtonsAskTheOwnerAndLeaveTheDeckAlone)
{
    DeckRig rig;
    DeckPanel &panel = panelOf(rig);
    rig.deck().setFileName(panelWav());
    QTest::mouseClick(panel.playButton(), Qt::LeftButton);
    EXPECT_FALSE(rig.realDeck().isPlaying()) << "no owner asked: the button does nothing";

    QStringList asked;
    rig.deck().setPanelRequests({[&] { asked << "play"; }, [&] { asked << "pause"; },
        [&] { asked << "stop"; }, [&] { asked << "seeked"; }});
    rig.deck().Play();
    rig.render(24000);
    struct Press
    {
        QToolButton *button;
        const char *request;
    };
    const Press presses[] = {{panel.pauseButton(), "pause"}, {panel.stopButton(), "stop"},
        {panel.playButton(), "play"}, {panel.nextMarkerButton(), nullptr}};
    for (const Press &press : presses) {
        SCOPED_TRACE(press.request ? press.request : "next marker");
        asked.clear();
        QTest::mouseClick(press.button, Qt::LeftButton);
        EXPECT_EQ(asked, press.request ? QStringList {press.request} : QStringList {});
        EXPECT_TRUE(rig.realDeck().isPlaying());
        EXPECT_EQ(rig.deck().CurrentPosition(), 0.5);
    }
    // The seek bar sets the position itself, then tells the owner.
    asked.clear();
    rig.deck().Stop();
    panel.seekBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(asked, QStringList {"seeked"});
    EXPECT_NEAR(rig.deck().CurrentPosition(), 0.5 + 0.2, 0.01);
}

TEST(DeckPanel, DraggingTheSeekBarSetsThePositionWhereItIsLetGo)
{
    DeckRig rig;
    DeckPanel &panel = panelOf(rig);
    rig.deck().setFileName(panelWav());
    QSlider *bar = panel.seekBar();
    bar->setSliderDown(true);
    bar->setSliderPosition(DeckPanel::kSeekSteps / 8);
    bar->setSliderPosition(DeckPanel::kSeekSteps / 4);
    EXPECT_EQ(rig.deck().CurrentPosition(), 0.0); // nothing yet while held
    bar->setSliderDown(false);
    EXPECT_EQ(rig.deck().CurrentPosition(), 1.0);
    EXPECT_FALSE(rig.realDeck().isPlaying()); // a seek never starts the deck
    // A step by key or a click on the groove seeks at once.
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(rig.deck().CurrentPosition(), 1.2);
}

// Nothing ticks for a deck nobody watches move: the refresh runs only while shown and playing.
TEST(DeckPanel, RefreshesOnlyWhileShownAndPlaying)
{
    DeckRig rig;
    rig.deck().setFileName(panelWav());
    EXPECT_FALSE(rig.realDeck().refreshing());
    rig.deck().Play();
    EXPECT_TRUE(rig.realDeck().refreshing());
    rig.deck().setVisible(false);
    EXPECT_FALSE(rig.deck().panel()->isVisibleTo(&rig.window));
    EXPECT_FALSE(rig.realDeck().refreshing());
    rig.deck().setVisible(true);
    EXPECT_TRUE(rig.realDeck().refreshing());
    rig.deck().Stop();
    EXPECT_FALSE(rig.realDeck().refreshing());

    // At the end the deck stops by itself; the next refresh shows the end and then rests.
    rig.deck().Play();
    rig.playToEnd(0, 5 * 48000);
    EXPECT_TRUE(rig.realDeck().refreshing());
    rig.realDeck().refreshPanel();
    EXPECT_FALSE(rig.realDeck().refreshing());
    EXPECT_EQ(panelOf(rig).seekBar()->value(), DeckPanel::kSeekSteps);
}

// The seek bar is redrawn about as often as its handle moves by a pixel: a redraw is the dearest
// thing a playing deck does on the GUI thread.
TEST(DeckPanel, RefreshesAboutOncePerPixelOfTheSeekBar)
{
    struct Case
    {
        int seconds;
        int intervalMs;
    };
    for (const Case &c : {Case {4, 250}, Case {100, 497}, Case {300, 1000}}) {
        SCOPED_TRACE(c.seconds);
        DeckRig rig;
        const QString path = pathFor(QStringLiteral("long.wav"));
        writeSound(path, 8000, 1, int64_t {c.seconds} * 8000, sine(480, 8000),
            SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        rig.deck().setFileName(path);
        rig.deck().Play();
        EXPECT_TRUE(rig.realDeck().refreshing());
        EXPECT_EQ(rig.realDeck().refreshIntervalMs(), c.intervalMs);
    }
}

// The tick shows the current deck every second; that must not put its next refresh off each time.
TEST(DeckPanel, ShowingThePanelAgainKeepsTheRefreshDue)
{
    DeckRig rig;
    const QString path = pathFor(QStringLiteral("long.wav"));
    writeSound(
        path, 8000, 1, int64_t {300} * 8000, sine(480, 8000), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    rig.deck().setFileName(path);
    rig.deck().Play();
    ASSERT_EQ(rig.realDeck().refreshIntervalMs(), 1000);
    QTest::qWait(300);
    const int due = rig.realDeck().msToNextRefresh();
    rig.deck().setVisible(true);
    EXPECT_LE(rig.realDeck().msToNextRefresh(), due);
}
