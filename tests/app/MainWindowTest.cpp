/*
 * Checks the main window as the user meets it: its frame, layout, tab order, start-up state,
 * colours, volume controls, timer and buttons. Each test builds its own window through WindowRig,
 * whose decks, mixer and file dialog record what the window does to them. Tests act on the public
 * widgets, or on the rig's helpers, and then compare widget state with those records. Start-up
 * already leaves one level in the mixer's record, so tests that count levels begin from that
 * entry.
 */
#include "Faders.h"
#include "FilledRectangle.h"
#include "ImageButton.h"
#include "ListBox.h"
#include "Playlist.h"
#include "SpinControl.h"
#include "WindowRig.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

struct Placement
{
    const char *name;
    // Relative to the parent widget, as QWidget::geometry reports it.
    QRect geometry;
    // Whether the control is visible once the window is shown. The two faders have a place in the
    // layout but stay hidden.
    bool shown;
};

// The layout table: every control with a place on screen.
const Placement kLayout[] = {
    {"MediaPlayer1", {8, 16, 209, 41}, true},
    {"MediaPlayer2", {8, 16, 209, 41}, true},
    {"Форма2", {8, 32, 209, 25}, true},
    {"Изображение9", {0, 40, 220, 23}, true},
    {"Slider5", {240, 16, 97, 17}, true},
    {"Метка1", {240, 48, 49, 17}, true},
    {"Текст2", {288, 48, 33, 19}, true},
    {"UpDown2", {320, 48, 16, 19}, true},
    {"list1", {8, 80, 333, 130}, true},
    {"Комманда1", {336, 0, 17, 17}, true},
    {"Изображение2", {8, 216, 52, 23}, true},
    {"Изображение1", {60, 216, 52, 23}, true},
    {"Изображение3", {112, 216, 53, 23}, true},
    {"Изображение4", {165, 216, 58, 23}, true},
    {"Изображение6", {224, 216, 38, 23}, true},
    {"Изображение5", {264, 216, 35, 23}, true},
    {"Изображение8", {296, 216, 46, 23}, true},
    {"Slider1", {376, 120, 42, 89}, false},
    {"Slider2", {352, 120, 34, 89}, false},
};

// Searches all descendants by object name and gives null when none matches. The names are UTF-8,
// hence the conversion.
QWidget *control(Форма1 &window, const char *name)
{
    return window.findChild<QWidget *>(QString::fromUtf8(name));
}

TEST(Window, IsAFramelessToolWindowOf350By250)
{
    WindowRig rig;
    Форма1 &w = rig.window();
    EXPECT_EQ(w.size(), QSize(350, 250));
    // Equal minimum and maximum sizes are what stop the window from being resized.
    EXPECT_EQ(w.minimumSize(), QSize(350, 250));
    EXPECT_EQ(w.maximumSize(), QSize(350, 250));
    EXPECT_TRUE(w.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(w.windowFlags().testFlag(Qt::Tool));
    // Qt sets this attribute by default for ordinary windows but not for tool windows. Without it,
    // closing this window would not end the application.
    EXPECT_TRUE(w.testAttribute(Qt::WA_QuitOnClose));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Velodeck lite :: by ZEBULOR"));
    EXPECT_EQ(w.objectName(), QStringLiteral("Форма1"));
    EXPECT_FALSE(w.windowIcon().isNull());
}

TEST(Window, EveryControlStandsWhereTheLayoutPutsIt)
{
    WindowRig rig;
    // A child of a hidden window reports itself as not visible, so the window must be shown before
    // the visibility column can be checked.
    rig.window().show();
    for (const Placement &p : kLayout) {
        SCOPED_TRACE(p.name);
        QWidget *widget = control(rig.window(), p.name);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->geometry(), p.geometry);
        EXPECT_EQ(widget->isVisible(), p.shown);
    }
}

TEST(Window, TabOrderStartsAtTheMasterSliderWhichHoldsTheFocus)
{
    WindowRig rig;
    Форма1 &w = rig.window();
    w.showCentred();
    // The focus is looked at only after the window has come up on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_EQ(QApplication::focusWidget(), w.Slider5);
    const QStringList order = {"Slider5", "list1", "Текст2", "UpDown2", "MediaPlayer1", "Slider1",
        "Slider2", "MediaPlayer2", "Комманда1"};
    // The focus chain holds every widget; the named controls must come in this order in it.
    QStringList chain;
    // The focus chain is a ring, so the walk ends when it is back at the slider. Widgets whose
    // names are not in the list are passed over, and a name seen before is not added again.
    QWidget *widget = w.Slider5;
    do {
        if (order.contains(widget->objectName()) && !chain.contains(widget->objectName())) {
            chain << widget->objectName();
        }
        widget = widget->nextInFocusChain();
    } while (widget != w.Slider5);
    EXPECT_EQ(chain, order);
    // The picture buttons take no focus, neither by Tab nor by a click, so pressing one leaves the
    // keyboard where it was.
    for (ImageButton *button : w.findChildren<ImageButton *>()) {
        EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
    }
}

TEST(Window, CentresItselfOnTheScreen)
{
    WindowRig rig;
    rig.window().showCentred();
    // The available area leaves out panels and docks, and its origin need not be 0, so positions
    // are taken relative to it. On an area of 1000 by 750 the window stands at 325, 250.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(rig.window().x() - screen.x(), (screen.width() - 350) / 2);
    EXPECT_EQ(rig.window().y() - screen.y(), (screen.height() - 250) / 2);
}

TEST(StartUp, LeavesTheStoppedStateAndTheMixerStateAsStored)
{
    WindowRig rig;
    Форма1 &w = rig.window();
    struct Flag
    {
        const char *name;
        bool enabled;
    };
    // In the stopped state Previous, Stop and Next are off, while Play, the buttons that edit the
    // list and the cross-fade length can be used.
    const Flag flags[] = {
        {"Изображение4", false},
        {"Изображение6", false},
        {"Изображение8", false},
        {"Изображение5", true},
        {"Изображение2", true},
        {"Изображение1", true},
        {"Изображение3", true},
        {"Текст2", true},
        {"UpDown2", true},
    };
    for (const Flag &f : flags) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(control(w, f.name)->isEnabled(), f.enabled);
    }
    EXPECT_EQ(w.Текст2->text(), QStringLiteral("25"));
    EXPECT_EQ(w.list1->model()->rowCount(), 0);
    EXPECT_EQ(w.Slider5->value(), 2);
    // Exactly one level was sent during start-up, and it fits the slider: 2 * 6500 = 13000.
    EXPECT_EQ(rig.volume().levels(), QStringList {QStringLiteral("13000")});
    EXPECT_EQ(w.blsMMVolume1.volmax(), 65535);
    EXPECT_EQ(w.whichplayer, 1);
    // Both start without a value, which is not the same as holding 0.
    EXPECT_FALSE(w.filnum.isSet());
    EXPECT_FALSE(w.incrmode.isSet());
    // A fader at value v stands for a deck volume of (v - 40) * 100, so 10 gives -3000, the volume
    // the decks are found with below.
    EXPECT_EQ(w.Slider1->value(), 10);
    EXPECT_EQ(w.Slider2->value(), 10);
    EXPECT_EQ(rig.deck1().FileName(), kNoMedia);
    EXPECT_EQ(rig.deck2().FileName(), kNoMedia);
    // Faders at 10 and decks at -3000 already agree: nothing was written to the decks.
    EXPECT_EQ(rig.deck1().volume(), -3000);
    EXPECT_TRUE(rig.deck1().volumeWrites().empty());
    EXPECT_TRUE(rig.deck2().volumeWrites().empty());
    // The window is not shown in this test, so the question is whether the panels would be visible
    // along with it.
    EXPECT_TRUE(rig.deck1().panel()->isVisibleTo(&w));
    EXPECT_TRUE(rig.deck2().panel()->isVisibleTo(&w));
}

TEST(StartUp, ColoursAndFontsOfTheLayout)
{
    WindowRig rig;
    Форма1 &w = rig.window();
    const QColor blue(0, 51, 153);
    EXPECT_EQ(w.Метка1->palette().color(QPalette::Window), blue);
    EXPECT_TRUE(w.Метка1->autoFillBackground());
    EXPECT_EQ(w.Метка1->palette().color(QPalette::WindowText),
        QApplication::palette().color(QPalette::HighlightedText));
    EXPECT_EQ(w.Метка1->text(), QStringLiteral("Speed"));
    EXPECT_TRUE(w.Метка1->font().bold());
    EXPECT_TRUE(w.Метка1->font().italic());
    EXPECT_EQ(w.Метка1->font().family(), QStringLiteral("Arial"));
    EXPECT_EQ(w.Метка1->font().pixelSize(), 13);
    EXPECT_EQ(w.Форма2->fillColor(), blue);
    EXPECT_EQ(w.Форма2->borderColor(), blue);
    EXPECT_EQ(w.list1->font().pixelSize(), 13);
    EXPECT_EQ(w.Комманда1->font().pixelSize(), 11);
    EXPECT_EQ(w.Комманда1->text(), QStringLiteral("x"));
    EXPECT_EQ(w.Текст2->alignment(), Qt::AlignCenter);
    EXPECT_EQ(w.Slider5->toolTip(), QStringLiteral("General Volume"));
    // A control without a font of its own takes the form's.
    EXPECT_EQ(w.Текст2->font().family(), QStringLiteral("Arial"));
    EXPECT_EQ(w.Текст2->font().pixelSize(), 11);
}

TEST(StartUp, BackgroundFillsTheWindow)
{
    WindowRig rig;
    // Grabbing renders the window into a pixmap without showing it.
    const QImage shot = rig.window().grab().toImage();
    // The corner pixel read below exists only if the picture has the full size. On a scaled
    // display the picture would be larger and the assertion would stop the test.
    ASSERT_EQ(shot.size(), QSize(350, 250));
    // The lower right corner lies under no control: it shows the background, which is blue.
    const QColor corner = shot.pixelColor(345, 245);
    EXPECT_GT(corner.blue(), corner.red());
    EXPECT_NE(corner, QApplication::palette().color(QPalette::Base));
}

// Each case runs on both faders with a new window. The stored value is the written one held to
// 0..40, and the deck is written only when the stored value changes.
TEST(Faders, HoldWrittenValuesToTheirRangeAndSetTheDeckInsideTheWrite)
{
    struct Step
    {
        int write;
        int stored;
        // Whether this write reaches the deck. From 1, writing -2 stores 0 and sets the deck;
        // writing -3 after that is held to 0 again, so nothing changes and nothing is sent.
        bool volumeWritten;
    };
    struct Case
    {
        const char *name;
        int start;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"42 onto 39", 39, {{42, 40, true}}},
        {"-2 onto 1, then -3", 1, {{-2, 0, true}, {-3, 0, false}}},
        {"40 onto 40", 40, {{40, 40, false}}},
        {"every value", 0, {{1, 1, true}, {30, 30, true}, {39, 39, true}, {10, 10, true}}},
    };
    for (int number : {1, 2}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << "fader " << number << ": " << c.name);
            WindowRig rig;
            QSlider &fader = rig.fader(number);
            // The start value may itself cause a deck write, so the count is taken afresh before
            // every step.
            fader.setValue(c.start);
            for (const Step &step : c.steps) {
                const size_t before = rig.deck(number).volumeWrites().size();
                fader.setValue(step.write);
                EXPECT_EQ(fader.value(), step.stored);
                EXPECT_EQ(
                    rig.deck(number).volumeWrites().size(), before + (step.volumeWritten ? 1 : 0));
                // Checked straight after the write, without running events: the deck must be set
                // inside setValue. The ends of the range are -4000 at 0 and 0 at 40.
                EXPECT_EQ(rig.deck(number).volume(), (step.stored - 40) * 100);
            }
            // 3 - number is the other deck, 2 for 1 and 1 for 2; moving one fader must not touch
            // it.
            EXPECT_TRUE(rig.deck(3 - number).volumeWrites().empty());
        }
    }
}

TEST(MasterLevel, UserMovesSendTheLevelAndProgramWritesSendNothing)
{
    WindowRig rig;
    Форма1 &w = rig.window();
    w.showCentred();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.Slider5->setFocus();

    // A value set by the program moves the slider but sends no level, so the record still holds
    // only the entry from start-up.
    w.Slider5->setValue(7);
    EXPECT_EQ(rig.volume().levels(), QStringList {"13000"});

    struct Key
    {
        Qt::Key key;
        const char *level;
    };
    // Back to a known start for the keys, again without sending anything.
    w.Slider5->setValue(2);
    // Each key goes on from the value the one before it left: 3, 2, 0, 5, 10, 5, each times 6500.
    // PageUp from 0 to 5 shows a page step of 5.
    const Key keys[] = {
        {Qt::Key_Right, "19500"},
        {Qt::Key_Left, "13000"},
        {Qt::Key_Home, "0"},
        {Qt::Key_PageUp, "32500"},
        {Qt::Key_End, "65000"},
        {Qt::Key_PageDown, "32500"},
    };
    QStringList expected {"13000"};
    for (const Key &k : keys) {
        SCOPED_TRACE(k.level);
        QTest::keyClick(w.Slider5, k.key);
        expected << QString::fromLatin1(k.level);
        // The whole record is compared after each key, so a level sent twice or not at all shows
        // at the key that caused it.
        EXPECT_EQ(rig.volume().levels(), expected);
    }
}

TEST(MasterLevel, TextIsTheShortestDecimalOfSixtyFiveHundredASteps)
{
    struct Case
    {
        int value;
        const char *text;
    };
    // The largest value must come out as plain digits, 65000, and not in exponent form.
    const Case cases[] = {{0, "0"}, {1, "6500"}, {2, "13000"}, {10, "65000"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(masterLevelText(c.value), QString::fromLatin1(c.text));
    }
}

TEST(LengthArrows, StepTheBoxAndFollowTheTransportState)
{
    WindowRig rig;
    Форма1 &w = rig.window();
    // The signal is emitted directly, so the test covers the window's handling of a step and not
    // the drawing or clicking of the arrows. The text goes from 25 to 26, then by two steps down
    // to 24.
    emit w.UpDown2->stepped(+1);
    EXPECT_EQ(w.Текст2->text(), QStringLiteral("26"));
    emit w.UpDown2->stepped(-1);
    emit w.UpDown2->stepped(-1);
    EXPECT_EQ(w.Текст2->text(), QStringLiteral("24"));
    rig.add("a.mp3", 100);
    rig.pressPlay();
    // The length is locked during playback: both the arrows and the box are off.
    EXPECT_FALSE(w.UpDown2->isEnabled());
    EXPECT_FALSE(w.Текст2->isEnabled());
}

TEST(Timer, TicksEverySecondFromCreationAsAPreciseTimer)
{
    WindowRig rig;
    QTimer *timer = rig.window().Часы1;
    EXPECT_EQ(timer->interval(), 1000);
    EXPECT_EQ(timer->timerType(), Qt::PreciseTimer);
    EXPECT_EQ(timer->objectName(), QStringLiteral("Часы1"));
}

TEST(Timer, FirstTickShowsOnlyTheCurrentDeck)
{
    WindowRig rig;
    // isVisible tells the panels apart only in a shown window. Both stand in the same rectangle
    // and are visible until the first tick hides the one that is not current.
    rig.window().show();
    EXPECT_TRUE(rig.deck1().panel()->isVisible());
    EXPECT_TRUE(rig.deck2().panel()->isVisible());
    rig.tick();
    EXPECT_TRUE(rig.deck1().panel()->isVisible());
    EXPECT_FALSE(rig.deck2().panel()->isVisible());
}

// The box takes any text, however long: it has no length limit of its own.
TEST(LengthBox, HasNoLengthLimit)
{
    WindowRig rig;
    // QLineEdit limits its text to 32767 characters by default, so 100000 would be cut if the box
    // kept that limit.
    const QString longText(100000, QLatin1Char('9'));
    rig.window().Текст2->setText(longText);
    EXPECT_EQ(rig.window().Текст2->text(), longText);
    // Moves the cursor to the end without selecting, so the typed keys are added and replace
    // nothing.
    rig.window().Текст2->end(false);
    QTest::keyClicks(rig.window().Текст2, QStringLiteral("12"));
    EXPECT_EQ(rig.window().Текст2->text().size(), longText.size() + 2);
}

// A double click on a button runs its command once, also when the command disables the button
// and enables it again, as Next and Previous do.
TEST(Buttons, ADoubleClickRunsTheCommandOnce)
{
    struct Case
    {
        const char *name;
        // A pointer to member lets the table name a button before any window exists. It is applied
        // to the window of each case further down.
        ImageButton *Форма1::*button;
        bool playFirst;
        // -1 means that no entry is selected.
        int selectedAfter; // the entry selected after the command
        int entriesAfter;
        int dialogsOpened;
    };
    // A second run would show in the numbers: Next from entry 1 would go past 2, and Add would
    // open two dialogs and leave six entries.
    const Case cases[] = {
        {"Next", &Форма1::Изображение8, true, 2, 4, 0},
        {"Previous", &Форма1::Изображение4, true, 0, 4, 0},
        {"Play", &Форма1::Изображение5, false, 1, 4, 0},
        {"Stop", &Форма1::Изображение6, true, 1, 4, 0},
        {"Remove", &Форма1::Изображение1, false, -1, 3, 0},
        {"Add", &Форма1::Изображение2, false, 1, 5, 1},
        {"Clear", &Форма1::Изображение3, false, -1, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WindowRig rig;
        for (int i = 0; i < 4; ++i) {
            rig.add(QStringLiteral("t%1.mp3").arg(i), 60);
        }
        rig.select(1);
        if (c.playFirst) {
            rig.window().Изображение5_Click();
        }
        // Two answers are queued for one expected dialog. If the command ran twice, the second
        // dialog would have an answer too and the counts would give it away.
        rig.dialog().answer(QStringLiteral("/music/added.mp3"));
        rig.dialog().answer(QStringLiteral("/music/again.mp3"));
        const qsizetype opened = rig.dialog().fileNamesAtOpen().size();
        // Read after the optional start of playback, so only calls caused by the double click are
        // counted.
        const int playCalls = rig.deck1().playCalls();
        WindowRig::doubleClick(rig.window().*c.button);
        EXPECT_EQ(rig.window().playlist().selectedIndex(), c.selectedAfter);
        EXPECT_EQ(rig.window().playlist().count(), c.entriesAfter);
        EXPECT_EQ(rig.dialog().fileNamesAtOpen().size() - opened, c.dialogsOpened);
        // Only these three commands start a track, each with a single play call on the first deck.
        const bool starts = QLatin1String(c.name) == QLatin1String("Next")
            || QLatin1String(c.name) == QLatin1String("Previous")
            || QLatin1String(c.name) == QLatin1String("Play");
        EXPECT_EQ(rig.deck1().playCalls() - playCalls, starts ? 1 : 0);
    }
}

} // namespace
