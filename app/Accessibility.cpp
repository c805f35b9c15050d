/*
 * Tells assistive technology what the window's controls are, and picks text colours that stay
 * legible. describeControls first installs a factory that presents picture buttons as push
 * buttons, then gives the controls their spoken names and descriptions. A press from a screen
 * reader ends in the button's own Click signal, so it takes the same path as a mouse click. The
 * colour half is independent of the window: readableTextOn compares palette colours through
 * contrastRatio, which rests on luminance.
 */
#include "Accessibility.h"

#include "ImageButton.h"
#include "ListBox.h"
#include "MainWindow.h"
#include "SpinControl.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <algorithm>
#include <cmath>

namespace {

// White on the standard palette's Dark, the Speed box as laid out, reads at 2.6 : 1; a colour
// that reads worse than this is not the layout's look but a palette the layout never met.
constexpr double kLeastContrast = 2.0;

// A picture button is a push button to assistive technology, pressed through its Click.
class AccessibleImageButton : public QAccessibleWidget
{
public:
    explicit AccessibleImageButton(ImageButton *button)
        : QAccessibleWidget(button, QAccessible::Button)
    { }

    QStringList actionNames() const override { return {pressAction()}; }

    // Emits the same signal a click does, so whatever is connected to Click runs here too. An
    // action name other than the press action is ignored.
    void doAction(const QString &actionName) override
    {
        auto *button = static_cast<ImageButton *>(widget());
        // A disabled button takes no press, from the mouse or from here.
        if (actionName == pressAction() && button->isEnabled()) {
            Q_EMIT button->Click();
        }
    }

    QStringList keyBindingsForAction(const QString &) const override { return {}; }
};

// Qt offers the factory an object under its class names. The cast is made only once the name
// matches and the object is a widget; the null pointer for anything else tells Qt to look
// elsewhere for an interface.
QAccessibleInterface *imageButtonAccessible(const QString &className, QObject *object)
{
    if (className == QLatin1String("ImageButton") && object != nullptr && object->isWidgetType()) {
        return new AccessibleImageButton(static_cast<ImageButton *>(object));
    }
    return nullptr;
}

void describe(QWidget *widget, const QString &name, const QString &description)
{
    widget->setAccessibleName(name);
    widget->setAccessibleDescription(description);
}

// Relative luminance, from 0 for black to 1 for white. The weights add up to 1, with green
// counting most and blue least.
double luminance(const QColor &colour)
{
    // Colour channels are stored gamma-encoded and must be made linear before they are weighted: a
    // channel of 0.5 carries only about 0.214 of full light.
    const auto channel = [](double value) {
        return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF())
        + 0.0722 * channel(colour.blueF());
}

} // namespace

// The order of the arguments does not matter, since the lighter colour always goes on top. The
// 0.05 keeps the divisor above zero: black and white give 1.05 / 0.05 = 21, two equal colours give
// 1.
double contrastRatio(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The search starts from the preferred colour, so the result never reads worse than that. Only a
// strictly better ratio replaces the best so far, so on a tie the role listed first wins: with a
// preferred colour at 1.3 and roles at 1.2, 4 and 4, the first of the two fours is returned.
QColor readableTextOn(const QColor &background, const QColor &preferred, const QPalette &palette)
{
    if (contrastRatio(preferred, background) >= kLeastContrast) {
        return preferred;
    }
    QColor best = preferred;
    for (const QPalette::ColorRole role :
        {QPalette::Text, QPalette::WindowText, QPalette::ButtonText, QPalette::HighlightedText,
            QPalette::BrightText, QPalette::Base, QPalette::Window, QPalette::Light}) {
        const QColor candidate = palette.color(role);
        if (contrastRatio(candidate, background) > contrastRatio(best, background)) {
            best = candidate;
        }
    }
    return best;
}

// Needs the controls and both decks to exist, because it dereferences them without a test; the
// window's constructor therefore calls it after createControls.
void describeControls(Форма1 &window)
{
    // A static local is initialised once in the process, so a second window does not install the
    // factory again.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(imageButtonAccessible);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    // A button disabled as it was made may have been given a plain widget's interface before
    // the factory was there; it is made again as a button at the next look.
    for (ImageButton *button : window.findChildren<ImageButton *>()) {
        // The query makes an interface where the button has none yet. The factory is in place by
        // now, so such a new one has the Button role and is kept; the role test picks out those
        // made earlier.
        QAccessibleInterface *made = QAccessible::queryAccessibleInterface(button);
        if (made != nullptr && made->role() != QAccessible::Button) {
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
        }
    }

    describe(window.Изображение2, QStringLiteral("Add"),
        QStringLiteral("Asks for a file and appends it to the playlist"));
    describe(window.Изображение1, QStringLiteral("Remove"),
        QStringLiteral("Removes the selected entry from the playlist"));
    describe(window.Изображение3, QStringLiteral("Clear"),
        QStringLiteral("Removes every entry from the playlist"));
    describe(window.Изображение4, QStringLiteral("Previous"),
        QStringLiteral("Plays the entry before the selected one"));
    describe(window.Изображение6, QStringLiteral("Stop"), QStringLiteral("Stops both decks"));
    describe(window.Изображение5, QStringLiteral("Play"),
        QStringLiteral("Plays the selected entry, or the first one"));
    describe(window.Изображение8, QStringLiteral("Next"),
        QStringLiteral("Plays the entry after the selected one"));
    describe(window.Slider5, QStringLiteral("Master volume"),
        QStringLiteral("The playback volume, from 0 to 10"));
    describe(window.Текст2, QStringLiteral("Cross-fade length in seconds"),
        QStringLiteral("How many seconds each track takes to fade into the next"));
    describe(window.UpDown2, QStringLiteral("Cross-fade length arrows"),
        QStringLiteral("Make the cross-fade one second longer or shorter"));
    describe(window.UpDown2->upArrow(), QStringLiteral("One second longer"),
        QStringLiteral("Lengthens the cross-fade by one second"));
    describe(window.UpDown2->downArrow(), QStringLiteral("One second shorter"),
        QStringLiteral("Shortens the cross-fade by one second"));
    describe(window.list1, QStringLiteral("Playlist"),
        QStringLiteral("The files to play, in order; \"==> \" marks the one playing"));
    describe(window.Метка1, QStringLiteral("Speed"),
        QStringLiteral("The label of the cross-fade length"));
    describe(window.Изображение9, QStringLiteral("Velodeck lite"),
        QStringLiteral("The program's title"));
    describe(window.Комманда1, QStringLiteral("Exit"), QStringLiteral("Ends the program at once"));
    // Controls the user never sees, which the accessibility tree still lists.
    describe(window.Slider1, QStringLiteral("Deck 1 level"),
        QStringLiteral("The fader of deck 1, moved by the cross-fade"));
    describe(window.Slider2, QStringLiteral("Deck 2 level"),
        QStringLiteral("The fader of deck 2, moved by the cross-fade"));
    describe(window.MediaPlayer1->panel(), QStringLiteral("Deck 1"),
        QStringLiteral("The first deck's controls"));
    describe(window.MediaPlayer2->panel(), QStringLiteral("Deck 2"),
        QStringLiteral("The second deck's controls"));
}
