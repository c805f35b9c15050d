// Mouse input goes through the window system layer, as a real click does, so Qt's own mouse grab
// and double-click detection take part.
#define QTEST_QPA_MOUSE_HANDLING

#include "ImageButton.h"

#include "SkinFixtures.h"

#include <QDir>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QStringList>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <vector>

namespace {

// The colours stand far apart so that JPEG loss can't turn one into another. The closest pair,
// pressed and replacement, differs by 10 in red and 190 in green, a squared distance of 36200,
// while nearestName accepts a match only below 4800.
const QColor kBuiltInColour(40, 40, 220);
const QColor kPressedColour(220, 40, 40);
const QColor kReleasedColour(40, 200, 40);
const QColor kReplacementColour(230, 230, 40);
constexpr QSize kBuiltInSize(52, 23);
constexpr QPoint kButtonAt(20, 30);
constexpr QRect kSiblingGeometry(120, 30, 40, 20);
// In the button's own coordinates, so (30, 40) in the host. It also lies within the smallest
// picture used here, 30 by 12.
constexpr QPoint kOnButton(10, 10);
// In the host's coordinates, clear of the sibling and of the button even when an 80 by 40 picture
// has grown it to the point (99, 69).
constexpr QPoint kOutsideInHost(190, 90);

// Passes each event of the watched object to a callback before the object handles it. This is how
// the log can tell the picture at an event's arrival from the picture after the button has
// reacted.
class EventTap : public QObject
{
public:
    explicit EventTap(std::function<void(const QEvent &)> seen)
        : m_seen(std::move(seen))
    { }
    bool eventFilter(QObject *, QEvent *event) override
    {
        m_seen(*event);
        // False lets the event go on to the button; true would swallow it and no signal would
        // follow.
        return false;
    }

private:
    std::function<void(const QEvent &)> m_seen;
};

// Sets up a host window with a sibling widget and one button whose three pictures are solid
// colours in a temporary folder. Events seen by the tap and signals raised by the button go into
// one log, in order, so a test can compare the whole sequence as a single string.
class ImageButtonTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir().mkpath(m_skin));
        writeSolidJpeg(m_builtIn, kBuiltInSize, kBuiltInColour);
        writeSolidJpeg(m_pressed, kBuiltInSize, kPressedColour);
        writeSolidJpeg(m_released, kBuiltInSize, kReleasedColour);
        m_host.resize(200, 100);
        m_sibling = new QWidget(&m_host);
        m_sibling->setGeometry(kSiblingGeometry);
        // Comes after the pictures are written, because the button is given the built-in picture's
        // path when it is constructed.
        makeButton(m_skin);
        m_host.show();
    }

    void TearDown() override { m_host.hide(); }

    // Replaces the current button, if there is one, so a test can start again with another skin
    // folder or built-in picture. An empty builtIn stands for the fixture's own file.
    void makeButton(const QString &skinFolder, const QString &builtIn = {})
    {
        // Does nothing on the first call, when the pointer is null. Later it takes the old button
        // out of the host and ends its signal connections, so nothing is logged twice.
        delete m_button;
        m_button = new ImageButton(
            QStringLiteral("add"), builtIn.isEmpty() ? m_builtIn : builtIn, skinFolder, &m_host);
        m_button->move(kButtonAt);
        // Needed when a test calls this after SetUp: a child added to a parent that is already
        // visible stays hidden until shown.
        m_button->show();
        m_button->installEventFilter(&m_tap);
        QObject::connect(m_button, &ImageButton::MouseDown, [this] { note("Down"); });
        QObject::connect(m_button, &ImageButton::MouseUp, [this] { note("Up"); });
        QObject::connect(m_button, &ImageButton::Click, [this] { note("Click"); });
    }

    // What the button paints now, told by its top left pixel.
    QString shown() const
    {
        // Without a picture there may be no area to grab, so this case gets its own name before
        // any pixel is read.
        if (m_button->picture().isNull()) {
            return QStringLiteral("nothing");
        }
        // Grabbing makes the button paint itself, so this checks what is really drawn and not just
        // what picture() returns. A colour near none of the four comes back as "?".
        const QImage painted = m_button->grab().toImage();
        return nearestName(painted.pixelColor(2, 2),
            {{"builtin", kBuiltInColour}, {"over", kPressedColour}, {"out", kReleasedColour},
                {"new", kReplacementColour}});
    }

    // Adds an entry such as "Down:over": what happened, then the picture at that moment.
    void note(const char *what) { m_log.append(QString::fromLatin1(what) + ':' + shown()); }

    // Notes mouse presses, releases and double clicks in lower case, which sets them apart from
    // the capitalised signals. Other events must stay out: note() grabs the button, the paint
    // events of that grab pass through the tap too, and noting them would recurse without end.
    void seen(const QEvent &event)
    {
        switch (event.type()) {
        case QEvent::MouseButtonPress:
            note("press");
            break;
        case QEvent::MouseButtonRelease:
            note("release");
            break;
        case QEvent::MouseButtonDblClick:
            note("dblclick");
            break;
        default:
            break;
        }
    }

    QString log() const { return m_log.join(' '); }

    void click(Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mousePress(m_button, button, {}, kOnButton);
        QTest::mouseRelease(m_button, button, {}, kOnButton);
    }

    QString skinFile(const QString &name) const { return QDir(m_skin).filePath(name); }

    // The order of these members matters. The paths below are initialised from m_dir and m_skin,
    // so both must be declared before them.
    QTemporaryDir m_dir;
    QString m_skin = m_dir.filePath(QStringLiteral("btns"));
    QString m_builtIn = m_dir.filePath(QStringLiteral("builtin.jpg"));
    QString m_pressed = skinFile(QStringLiteral("add_over.jpg"));
    QString m_released = skinFile(QStringLiteral("add_out.jpg"));
    QStringList m_log;
    EventTap m_tap {[this](const QEvent &event) { seen(event); }};
    // Declared after the log and the tap, so it is destroyed before them. The button, a child of
    // the host, goes with it while the filter and the log its callbacks use still exist.
    QWidget m_host;
    QWidget *m_sibling = nullptr;
    ImageButton *m_button = nullptr;
};

// One row per mouse gesture: what the window system delivers to the button (with the picture it
// shows when the event arrives), the signals raised (with the picture shown when each goes out),
// and the picture left at the end.
enum class Act { Press, Release, DoubleClick };
enum class Where { OnButton, Outside };

struct Step
{
    Act act;
    Qt::MouseButton button;
    Where where = Where::OnButton;
};

// The expected text has the form of log(): entries joined by single spaces, lower case for events
// reaching the button and capitals for its signals. The name also becomes part of the test's name,
// so it must be unique and hold only letters, digits or underscores.
struct MouseCase
{
    const char *name;
    bool enabled;
    std::vector<Step> steps;
    const char *expected;
    const char *finalPicture;
};

constexpr auto L = Qt::LeftButton;
constexpr auto R = Qt::RightButton;
constexpr auto M = Qt::MiddleButton;

// In LeftClick the press arrives while "builtin" shows, and Down already sees "over": the picture
// changes before the signal goes out. The release arrives on "over", then Up and Click both see
// "out". Left and right raise Click, middle does not. The button pressed first owns the gesture,
// and others pressed or released meanwhile appear only as events. A release outside still reaches
// the button through the mouse grab, and a press outside gives the grab to the host, hence the
// empty log. A disabled button's events still pass the tap, which runs before the widget drops
// them.
const std::vector<MouseCase> kMouseCases {
    {"LeftClick", true, {{Act::Press, L}, {Act::Release, L}},
        "press:builtin Down:over release:over Up:out Click:out", "out"},
    {"RightClick", true, {{Act::Press, R}, {Act::Release, R}},
        "press:builtin Down:over release:over Up:out Click:out", "out"},
    {"MiddleClickRunsNoCommand", true, {{Act::Press, M}, {Act::Release, M}},
        "press:builtin Down:over release:over Up:out", "out"},
    {"PressHoldsPressedPicture", true, {{Act::Press, L}}, "press:builtin Down:over", "over"},
    {"ReleaseOutsideRestoresPictureWithoutClick", true,
        {{Act::Press, L}, {Act::Release, L, Where::Outside}},
        "press:builtin Down:over release:over Up:out", "out"},
    {"PressOutsideReleaseOnButtonIsNotItsPress", true,
        {{Act::Press, L, Where::Outside}, {Act::Release, L}}, "", "builtin"},
    {"LeftDoubleClickIsOneClickAndASecondRelease", true, {{Act::DoubleClick, L}},
        "press:builtin Down:over release:over Up:out Click:out dblclick:out release:out Up:out",
        "out"},
    {"RightDoubleClickIsTwoClicks", true, {{Act::DoubleClick, R}},
        "press:builtin Down:over release:over Up:out Click:out "
        "dblclick:out Down:over release:over Up:out Click:out",
        "out"},
    {"MiddleDoubleClickIsTwoPressesWithoutCommand", true, {{Act::DoubleClick, M}},
        "press:builtin Down:over release:over Up:out dblclick:out Down:over release:over Up:out",
        "out"},
    {"TwoSlowClicksAreTwoClicks", true,
        {{Act::Press, L}, {Act::Release, L}, {Act::Press, L}, {Act::Release, L}},
        "press:builtin Down:over release:over Up:out Click:out "
        "press:out Down:over release:over Up:out Click:out",
        "out"},
    {"SecondButtonDuringPressIsIgnored", true,
        {{Act::Press, L}, {Act::Press, R}, {Act::Release, R}, {Act::Release, L}},
        "press:builtin Down:over press:over release:over release:over Up:out Click:out", "out"},
    {"FirstButtonReleasedBeforeSecond", true,
        {{Act::Press, L}, {Act::Press, R}, {Act::Release, L}, {Act::Release, R}},
        "press:builtin Down:over press:over release:over Up:out Click:out release:out", "out"},
    {"SecondButtonPressedAfterReleaseOutside", true,
        {{Act::Press, M}, {Act::Press, L}, {Act::Release, M, Where::Outside}, {Act::Release, L}},
        "press:builtin Down:over press:over release:over Up:out release:out", "out"},
    {"DisabledButtonRaisesNothing", false,
        {{Act::Press, L}, {Act::Release, L}, {Act::DoubleClick, L}, {Act::Press, R},
            {Act::Release, R}, {Act::Press, M}, {Act::Release, M}},
        "press:builtin release:builtin press:builtin release:builtin dblclick:builtin "
        "release:builtin press:builtin release:builtin press:builtin release:builtin",
        "builtin"},
};

// GoogleTest finds this by the argument's type and prints the row's name in messages instead of
// its raw bytes.
void PrintTo(const MouseCase &row, std::ostream *out)
{
    *out << row.name;
}

class ImageButtonMouseTest : public ImageButtonTest, public ::testing::WithParamInterface<MouseCase>
{
protected:
    void send(const Step &step)
    {
        // Each target goes with a point in its own coordinates. The target only sets where the
        // mouse is: while the button holds the grab, a release aimed at the host is delivered to
        // the button.
        QWidget *target
            = step.where == Where::OnButton ? static_cast<QWidget *>(m_button) : &m_host;
        const QPoint at = step.where == Where::OnButton ? kOnButton : kOutsideInHost;
        switch (step.act) {
        case Act::Press:
            QTest::mousePress(target, step.button, {}, at);
            break;
        case Act::Release:
            QTest::mouseRelease(target, step.button, {}, at);
            break;
        case Act::DoubleClick:
            // Sends the whole gesture of press, release, second press and second release, so a row
            // needs no further steps for it.
            QTest::mouseDClick(target, step.button, {}, at);
            break;
        }
    }
};

TEST_P(ImageButtonMouseTest, RaisesEventsInOrderAndSwapsPictures)
{
    const MouseCase &row = GetParam();
    m_button->setEnabled(row.enabled);
    for (const Step &step : row.steps) {
        send(step);
    }
    EXPECT_EQ(log(), QString::fromLatin1(row.expected));
    EXPECT_EQ(shown(), QString::fromLatin1(row.finalPicture));
    EXPECT_EQ(m_button->pos(), kButtonAt);

    // Leave no mouse button down for the next row.
    for (const Qt::MouseButton button : {L, R, M}) {
        // The application's button state outlives the fixture, and rows such as
        // PressHoldsPressedPicture end with a button down. The release comes after the checks, so
        // what it adds to the log doesn't matter.
        if (QGuiApplication::mouseButtons().testFlag(button)) {
            QTest::mouseRelease(&m_host, button, {}, kOutsideInHost);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Gestures, ImageButtonMouseTest, ::testing::ValuesIn(kMouseCases),
    [](const ::testing::TestParamInfo<MouseCase> &info) { return std::string(info.param.name); });

TEST_F(ImageButtonTest, ShowsBuiltInPictureUntilFirstPressed)
{
    EXPECT_EQ(shown(), "builtin");
    EXPECT_EQ(m_button->size(), kBuiltInSize);
    EXPECT_EQ(m_button->sizeHint(), kBuiltInSize);
}

// With no skin files to load, the button keeps its built-in picture through press and release, yet
// raises the same signals as usual.
TEST_F(ImageButtonTest, ShowsBuiltInPictureWithoutSkinFolderAndStillWorks)
{
    makeButton(m_dir.filePath(QStringLiteral("no-such-folder")));
    EXPECT_EQ(shown(), "builtin");
    click();
    EXPECT_EQ(log(), "press:builtin Down:builtin release:builtin Up:builtin Click:builtin");
    EXPECT_EQ(m_button->size(), kBuiltInSize);
}

TEST_F(ImageButtonTest, MissingBuiltInPictureShowsNothingUntilSkinPictureLoads)
{
    makeButton(m_skin, m_dir.filePath(QStringLiteral("missing.jpg")));
    EXPECT_EQ(shown(), "nothing");
    // An empty button can't be hit by the mouse, so it must be given a size before the press below
    // can land on it.
    EXPECT_TRUE(m_button->size().isEmpty());
    // The window places its buttons with their sizes from its layout.
    m_button->resize(kBuiltInSize);
    QTest::mousePress(m_button, L, {}, kOnButton);
    EXPECT_EQ(shown(), "over");
    EXPECT_EQ(m_button->size(), kBuiltInSize);
    QTest::mouseRelease(m_button, L, {}, kOnButton);
}

TEST_F(ImageButtonTest, SkinFileChangedOnDiskShowsAtNextPressAndRelease)
{
    // Loads both skin pictures once, so that a button holding on to its first copies would fail
    // the checks that follow.
    click();
    writeSolidJpeg(m_pressed, kBuiltInSize, kReplacementColour);
    QTest::mousePress(m_button, L, {}, kOnButton);
    EXPECT_EQ(shown(), "new");
    QTest::mouseRelease(m_button, L, {}, kOnButton);
    // Only the pressed file has changed so far, so the release still shows the old green picture.
    EXPECT_EQ(shown(), "out");

    writeSolidJpeg(m_released, kBuiltInSize, kReplacementColour);
    QTest::mousePress(m_button, L, {}, kOnButton);
    QTest::mouseRelease(m_button, L, {}, kOnButton);
    EXPECT_EQ(shown(), "new");
}

TEST_F(ImageButtonTest, PictureOfOtherSizeResizesFromTopLeftAndMovesNoSibling)
{
    // Two halves, so a picture drawn scaled or shifted would show the wrong colour somewhere.
    QImage large(80, 40, QImage::Format_RGB32);
    large.fill(kPressedColour);
    for (int y = 0; y < large.height(); ++y) {
        for (int x = 40; x < large.width(); ++x) {
            large.setPixelColor(x, y, kReplacementColour);
        }
    }
    ASSERT_TRUE(large.save(m_pressed, "jpeg", 95));
    writeSolidJpeg(m_released, QSize(30, 12), kReleasedColour);

    QTest::mousePress(m_button, L, {}, kOnButton);
    // The top left corner stays at (20, 30) and only the size follows the picture. The grown
    // button ends at x 99, short of the sibling at 120.
    EXPECT_EQ(m_button->geometry(), QRect(kButtonAt, QSize(80, 40)));
    const QImage painted = m_button->grab().toImage();
    EXPECT_EQ(nearestName(painted.pixelColor(20, 20), {{"left", kPressedColour}}), "left");
    // Near the bottom right corner, in the half that starts at x 40. Drawn unscaled, this point
    // has the second colour.
    EXPECT_EQ(nearestName(painted.pixelColor(77, 37), {{"right", kReplacementColour}}), "right");
    EXPECT_EQ(m_sibling->geometry(), kSiblingGeometry);

    QTest::mouseRelease(m_button, L, {}, kOnButton);
    EXPECT_EQ(m_button->geometry(), QRect(kButtonAt, QSize(30, 12)));
    EXPECT_EQ(m_button->sizeHint(), QSize(30, 12));
    EXPECT_EQ(m_sibling->geometry(), kSiblingGeometry);
}

// Disabling in mid-press forgets the press without changing the picture: the release raises no Up
// and "over" stays.
TEST_F(ImageButtonTest, DisabledWhileHeldDropsThePressAndWorksAgainOnceEnabled)
{
    QTest::mousePress(m_button, L, {}, kOnButton);
    m_button->setEnabled(false);
    QTest::mouseRelease(m_button, L, {}, kOnButton);
    EXPECT_FALSE(log().contains("Up")) << qPrintable(log());
    EXPECT_EQ(shown(), "over");

    // If the dropped press were still remembered, the next one would count as a second button
    // during a press and raise no Down.
    m_button->setEnabled(true);
    m_log.clear();
    click();
    EXPECT_EQ(log(), "press:over Down:over release:over Up:out Click:out");
}

// Next and Previous run Stop, which disables them, and Play, which enables them again, all inside
// their Click: the second press of a double click still belongs to the double click.
TEST_F(ImageButtonTest, DoubleClickIsOneClickWhenItsCommandDisablesAndEnablesTheButton)
{
    // Runs synchronously within the first Click, so the button is disabled and enabled again
    // before the second press arrives. That must not make the second press count as a new click,
    // even though disabling drops a press that is being held.
    QObject::connect(m_button, &ImageButton::Click, m_button, [this] {
        m_button->setEnabled(false);
        m_button->setEnabled(true);
    });
    QTest::mouseDClick(m_button, L, {}, kOnButton);
    EXPECT_EQ(log(),
        "press:builtin Down:over release:over Up:out Click:out dblclick:out release:out Up:out");
    // A click after the double click is a click of its own.
    m_log.clear();
    click();
    EXPECT_EQ(log(), "press:out Down:over release:over Up:out Click:out");
}

TEST_F(ImageButtonTest, RightClickOpensNoMenuOfTheWindowBehind)
{
    int menusAsked = 0;
    m_host.setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(&m_host, &QWidget::customContextMenuRequested, [&] { ++menusAsked; });
    // A control: a right click on the bare window raises one request, which proves that the
    // counter works. Without it, an unchanged count after the click on the button would prove
    // nothing.
    QTest::mousePress(&m_host, R, {}, kOutsideInHost);
    QTest::mouseRelease(&m_host, R, {}, kOutsideInHost);
    ASSERT_EQ(menusAsked, 1) << "the window itself does ask for its menu";

    // Qt passes a context menu event that a child ignores on to its parent, so the button must
    // keep it from the host for the count to stay at 1.
    click(R);
    EXPECT_EQ(menusAsked, 1);
}

TEST_F(ImageButtonTest, NeverTakesKeyboardFocus)
{
    EXPECT_EQ(m_button->focusPolicy(), Qt::NoFocus);
}

// Files that must leave the picture as it is, while the button goes on raising its events.
enum class BadFile { Missing, Empty, Garbage, ClaimsHugeSize, WiderThanAllowed, Folder, NamedPipe };

struct BadFileCase
{
    const char *name;
    BadFile kind;
};

constexpr BadFileCase kBadFiles[] {
    {"Missing", BadFile::Missing},
    {"Empty", BadFile::Empty},
    {"Garbage", BadFile::Garbage},
    {"ClaimsHugeSize", BadFile::ClaimsHugeSize},
    {"WiderThanAllowed", BadFile::WiderThanAllowed},
    {"Folder", BadFile::Folder},
    {"NamedPipe", BadFile::NamedPipe},
};

void PrintTo(const BadFileCase &row, std::ostream *out)
{
    *out << row.name;
}

// Runs the same two clicks against each kind of bad file, first in place of the pressed picture
// and then in place of the released one.
class ImageButtonBadFileTest : public ImageButtonTest,
                               public ::testing::WithParamInterface<BadFileCase>
{
protected:
    void spoil(const QString &path)
    {
        // The path must be free first, since neither a folder nor a pipe can be made where a file
        // exists. For Missing this is all there is to do.
        QFile::remove(path);
        switch (GetParam().kind) {
        case BadFile::Missing:
            break;
        case BadFile::Empty:
            writeBytes(path, {});
            break;
        case BadFile::Garbage:
            // Begins like a JPEG, so the first bytes alone don't give it away.
            writeBytes(path, QByteArray("\xff\xd8\xff\xe0 this is not a picture at all", 34));
            break;
        case BadFile::ClaimsHugeSize:
            writeBytes(path, jpegClaimingSize(QSize(60000, 60000)));
            break;
        case BadFile::WiderThanAllowed:
            // 4097 by 16 is only 65552 pixels, so the width and not the area is what rules it out.
            writeBytes(path, jpegClaimingSize(QSize(4097, 16)));
            break;
        case BadFile::Folder:
            ASSERT_TRUE(QDir().mkpath(path));
            break;
        case BadFile::NamedPipe:
            // Reading a pipe with no writer would wait for ever.
            ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
            break;
        }
    }
    void restore(const QString &path, const QColor &colour)
    {
        // One of the two removals fits whatever spoil() left: this one a folder, the next a file
        // or pipe. The other has no effect, and after Missing neither has.
        QDir(path).removeRecursively();
        QFile::remove(path);
        writeSolidJpeg(path, kBuiltInSize, colour);
    }
};

TEST_P(ImageButtonBadFileTest, LeavesPictureAndSizeAndStillRaisesEvents)
{
    spoil(m_pressed);
    click();
    // Down still shows "builtin" because the pressed file can't be loaded, while the release loads
    // its intact file and shows "out".
    EXPECT_EQ(log(), "press:builtin Down:builtin release:builtin Up:out Click:out");

    restore(m_pressed, kPressedColour);
    spoil(m_released);
    m_log.clear();
    click();
    // Now the press loads and the release can't, so "over" stays through Up and Click.
    EXPECT_EQ(log(), "press:out Down:over release:over Up:over Click:over");
    EXPECT_EQ(m_button->size(), kBuiltInSize);
}

INSTANTIATE_TEST_SUITE_P(Files, ImageButtonBadFileTest, ::testing::ValuesIn(kBadFiles),
    [](const ::testing::TestParamInfo<BadFileCase> &info) { return std::string(info.param.name); });

} // namespace
