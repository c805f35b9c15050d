/*
 * Checks how the window deals with the desktop around it: dropped files, files named on the
 * command line, screen readers and colour palettes. The file tests create real files in a
 * temporary folder, pass them to a window built by WindowRig and compare the resulting playlist
 * entries and transport state. The accessibility tests query the interface that Qt offers to a
 * screen reader and press buttons through it. The palette tests change the palette of the whole
 * application and put it back before they end.
 */
#include "Accessibility.h"
#include "ExternalFiles.h"
#include "ImageButton.h"
#include "ListBox.h"
#include "Playlist.h"
#include "SpinControl.h"
#include "WindowRig.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Real files, since what comes from outside is taken only when it is there.
class Files
{
public:
    // Opening for writing is what creates the file, which stays empty. The QFile closes it on
    // going out of scope, so the caller gets the path of a finished file.
    QString make(const QString &name)
    {
        QString path = m_folder.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        return path;
    }
    // Builds a path in the same folder without creating anything there, for cases that need a file
    // that does not exist.
    QString missing(const QString &name) const { return m_folder.filePath(name); }
    QString folder() const { return m_folder.path(); }

private:
    // Deletes the folder and its contents on destruction, so a Files object has to live as long as
    // a test uses its paths.
    QTemporaryDir m_folder;
};

// Sends a drag enter and then a drop straight to the window, whatever widget lies under the point.
// The drop is sent even if the enter was refused, so a refused case also shows that nothing is
// appended. The result tells only whether the enter was accepted. The events are delivered before
// sendEvent returns, so the mime data may live on the stack.
bool drop(Форма1 &window, const QList<QUrl> &urls, QPoint at = {175, 140})
{
    QMimeData data;
    data.setUrls(urls);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &enter);
    const bool accepted = enter.isAccepted();
    QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &dropped);
    return accepted;
}

TEST(Drop, DroppedFilesAreAppendedInTheOrderGiven)
{
    Files files;
    const QString a = files.make(QStringLiteral("a.wav"));
    const QString b = files.make(QStringLiteral("b song.mp3"));
    const QString c = files.make(QStringLiteral("Сон.m3u"));
    struct Case
    {
        const char *what;
        QList<QUrl> urls;
        bool accepted;
        QStringList appended;
    };
    // Acceptance and appending are separate results. A folder is accepted as a local address yet
    // adds no entry, and a missing file is left out while its neighbour is still taken. The same
    // file given twice makes two entries.
    const Case kCases[] = {
        {"three files", {QUrl::fromLocalFile(b), QUrl::fromLocalFile(a), QUrl::fromLocalFile(c)},
            true, {b, a, c}},
        {"one file twice", {QUrl::fromLocalFile(a), QUrl::fromLocalFile(a)}, true, {a, a}},
        {"a missing file among them",
            {QUrl::fromLocalFile(files.missing(QStringLiteral("gone.wav"))),
                QUrl::fromLocalFile(c)},
            true, {c}},
        {"a folder", {QUrl::fromLocalFile(files.folder())}, true, {}},
        {"a web address", {QUrl(QStringLiteral("https://example.invalid/a.mp3"))}, false, {}},
        {"nothing", {}, false, {}},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.what);
        // A new window for each case keeps the entries of one case out of the next; the one entry
        // added first shows that drops go behind what is there.
        WindowRig rig;
        rig.add(QStringLiteral("first.mp3"), 10);
        EXPECT_EQ(drop(rig.window(), c.urls), c.accepted);
        EXPECT_EQ(rig.entries(), QStringList {QStringLiteral("/music/first.mp3")} + c.appended);
        EXPECT_TRUE(rig.inStoppedState());
    }
}

TEST(Drop, AFileDroppedOnTheListWhilePlayingJoinsTheEndAndThePlayerPlaysOn)
{
    Files files;
    const QString a = files.make(QStringLiteral("a.wav"));
    WindowRig rig;
    rig.add(QStringLiteral("first.mp3"), 10);
    rig.window().Изображение5_Click();
    // Starting playback writes to the deck's log. Emptying it here means that whatever the log
    // holds at the end was caused by the drop.
    rig.deck1().clearLog();
    EXPECT_TRUE(
        drop(rig.window(), {QUrl::fromLocalFile(a)}, rig.window().list1->geometry().center()));
    // The "==> " in front marks the entry that is playing. It has to stay on the first entry, and
    // the dropped file must come in without it.
    EXPECT_EQ(rig.entries(), (QStringList {QStringLiteral("==> /music/first.mp3"), a}));
    EXPECT_TRUE(rig.inPlayingState());
    EXPECT_TRUE(rig.deck1().log().isEmpty());
}

TEST(CommandLineFiles, AreAppendedInOrderThenPlayIsPressedUnlessOnlyEnqueued)
{
    Files files;
    const QString a = files.make(QStringLiteral("a.wav"));
    const QString b = files.make(QStringLiteral("b.mp3"));
    const QString gone = files.missing(QStringLiteral("gone.wav"));
    struct Case
    {
        const char *what;
        QStringList given;
        bool enqueue;
        QStringList entries;
        bool plays;
    };
    // Play starts the first file that was really appended: with a missing file in front, b.mp3
    // becomes the first entry and gets the mark. If no file is left, nothing plays although
    // enqueue is false.
    const Case kCases[] = {
        {"two files", {a, b}, false, {QStringLiteral("==> ") + a, b}, true},
        {"two files, enqueued", {a, b}, true, {a, b}, false},
        {"a missing file first", {gone, b}, false, {QStringLiteral("==> ") + b}, true},
        {"only a missing file", {gone}, false, {}, false},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.what);
        WindowRig rig;
        // The fake decks play what their library knows.
        rig.library().durations.insert(a, 10);
        rig.library().durations.insert(b, 10);
        openCommandLineFiles(rig.window(), c.given, c.enqueue);
        EXPECT_EQ(rig.entries(), c.entries);
        EXPECT_EQ(rig.inPlayingState(), c.plays);
    }
}

TEST(CommandLineFiles, ARelativePathIsAppendedInFull)
{
    Files files;
    files.make(QStringLiteral("here.wav"));
    // The current directory belongs to the whole process. It is put back before the temporary
    // folder is removed and before other tests run.
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(files.folder()));
    WindowRig rig;
    // Enqueueing only keeps the play mark off the entry, so it can be compared with the bare path.
    openCommandLineFiles(rig.window(), {QStringLiteral("here.wav")}, true);
    QDir::setCurrent(previous);
    EXPECT_EQ(
        rig.entries(), QStringList {QDir(files.folder()).filePath(QStringLiteral("here.wav"))});
}

struct Described
{
    // Object name of the widget, as findChild looks it up.
    const char *control;
    QAccessible::Role role;
    const char *name;
    // Whether the control offers the press action to assistive tools; sliders, text fields, the
    // list and the label do not.
    bool pressable;
};

// What a screen reader finds in the window.
const Described kDescribed[] = {
    {"Изображение2", QAccessible::Button, "Add", true},
    {"Изображение1", QAccessible::Button, "Remove", true},
    {"Изображение3", QAccessible::Button, "Clear", true},
    {"Изображение4", QAccessible::Button, "Previous", true},
    {"Изображение6", QAccessible::Button, "Stop", true},
    {"Изображение5", QAccessible::Button, "Play", true},
    {"Изображение8", QAccessible::Button, "Next", true},
    {"Slider5", QAccessible::Slider, "Master volume", false},
    {"Текст2", QAccessible::EditableText, "Cross-fade length in seconds", false},
    {"list1", QAccessible::Table, "Playlist", false},
    {"Комманда1", QAccessible::Button, "Exit", true},
    {"Метка1", QAccessible::StaticText, "Speed", false},
};

TEST(Accessibility, EveryControlHasANameADescriptionAndItsRole)
{
    WindowRig rig;
    for (const Described &d : kDescribed) {
        SCOPED_TRACE(d.control);
        // The table holds UTF-8 bytes and many of the names are Cyrillic, so a Latin-1 conversion
        // would find no widget.
        QWidget *widget = rig.window().findChild<QWidget *>(QString::fromUtf8(d.control));
        // An assertion and not an expectation, because the lines below use the pointer.
        ASSERT_NE(widget, nullptr);
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->role(), d.role);
        EXPECT_EQ(accessible->text(QAccessible::Name), QString::fromUtf8(d.name));
        EXPECT_FALSE(accessible->text(QAccessible::Description).isEmpty());
        QAccessibleActionInterface *actions = accessible->actionInterface();
        // A control may have no action interface at all. That counts as not pressable, and the
        // null test keeps the name lookup from being reached.
        EXPECT_EQ(actions != nullptr
                && actions->actionNames().contains(QAccessibleActionInterface::pressAction()),
            d.pressable);
    }
}

TEST(Accessibility, PressingAPictureButtonRunsItsCommandOnlyWhenItIsEnabled)
{
    WindowRig rig;
    rig.add(QStringLiteral("a.mp3"), 10);
    // Presses the way a screen reader does, through the action interface and without a mouse
    // event, so a disabled button has to refuse the action on this path as well.
    const auto press = [](ImageButton *button) {
        QAccessible::queryAccessibleInterface(button)->actionInterface()->doAction(
            QAccessibleActionInterface::pressAction());
    };
    press(rig.window().Изображение8); // disabled while stopped
    EXPECT_TRUE(rig.inStoppedState());
    press(rig.window().Изображение5);
    EXPECT_TRUE(rig.inPlayingState());
    EXPECT_EQ(rig.entry(0), QStringLiteral("==> /music/a.mp3"));
    press(rig.window().Изображение6);
    EXPECT_TRUE(rig.inStoppedState());
}

TEST(Palette, TheSpeedBoxIsReadableUnderLightAndDarkPalettes)
{
    // Base at 35 and Dark at 25 are nearly the same grey, which makes text in one on the other
    // unreadable. The second case of the next test uses the same two values.
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(53, 53, 53));
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::Base, QColor(35, 35, 35));
    dark.setColor(QPalette::Text, Qt::white);
    dark.setColor(QPalette::Dark, QColor(25, 25, 25));
    dark.setColor(QPalette::Highlight, QColor(42, 130, 218));
    dark.setColor(QPalette::HighlightedText, Qt::black);
    const QPalette standard = QApplication::palette();
    struct Case
    {
        const char *what;
        QPalette palette;
    };
    const Case kCases[] = {{"standard", standard}, {"dark", dark}};
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.what);
        // The palette has to be in place before the window is built, and the inner block destroys
        // that window before the standard palette returns.
        QApplication::setPalette(c.palette);
        {
            WindowRig rig;
            const QPalette box = rig.window().Текст2->palette();
            EXPECT_GE(contrastRatio(box.color(QPalette::Text), box.color(QPalette::Base)), 2.0);
            // Only the standard palette must give the layout's own text colour. Under the dark one
            // a replacement may be chosen, so the contrast limit alone is checked there.
            if (QString::fromLatin1(c.what) == QLatin1String("standard")) {
                // The layout's own look: the window colour on the workspace colour.
                EXPECT_EQ(box.color(QPalette::Text), standard.color(QPalette::Base));
            }
        }
        QApplication::setPalette(standard);
    }
}

TEST(Palette, ReadableTextKeepsTheLayoutsColourWhereItReads)
{
    // Text is set to black and WindowText, further down, to white, so the palette holds a readable
    // colour for light and for dark backgrounds.
    QPalette palette;
    palette.setColor(QPalette::Text, Qt::black);
    struct Case
    {
        QColor background;
        QColor preferred;
        QColor expected;
    };
    // White on mid grey reads well enough and is kept. Grey 35 on grey 25 is replaced by white,
    // and white on white by black.
    const Case kCases[] = {
        {QColor(160, 160, 160), Qt::white, Qt::white},
        {QColor(25, 25, 25), QColor(35, 35, 35), Qt::white},
        {Qt::white, Qt::white, Qt::black},
    };
    palette.setColor(QPalette::WindowText, Qt::white);
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.background.name().toStdString());
        EXPECT_EQ(readableTextOn(c.background, c.preferred, palette), c.expected);
    }
}

} // namespace
