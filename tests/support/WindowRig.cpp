/*
 * Drives the window on fake decks by calling its commands and timer handler directly. A test adds
 * entries, moves the decks' time with advance, and lets the window react with tick; secondThenTick
 * and tickUntil combine the two. State is read back from the playlist and from the controls'
 * enabled flags.
 */
#include "WindowRig.h"

#include "ImageButton.h"
#include "Playlist.h"
#include "SpinControl.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QSlider>
#include <QTest>
#include <QTimer>

WindowRig::WindowRig()
{
    // Nothing starts the window's own timer ticking during a test: ticks are run by hand.
    m_window = std::make_unique<Форма1>(
        WindowServices {m_decks.factory(), m_volume, m_dialog, m_skin.path()});
    m_window->Часы1->stop();
}

QSlider &WindowRig::fader(int number)
{
    return number == 1 ? *m_window->Slider1 : *m_window->Slider2;
}

QString WindowRig::add(const QString &name, double seconds)
{
    QString path = QStringLiteral("/music/%1").arg(name);
    // The length goes in before the add, since a fake deck looks it up at the moment it loads the
    // path.
    m_decks.library().durations.insert(path, seconds);
    m_dialog.answer(path);
    pressAdd();
    return path;
}

QString WindowRig::addUnplayable(const QString &name, Deck::MediaProblem problem)
{
    QString path = QStringLiteral("/music/%1").arg(name);
    // With no length registered for the path, the fake deck finds it unplayable and reports this
    // problem.
    m_decks.library().problems.insert(path, problem);
    m_dialog.answer(path);
    pressAdd();
    return path;
}

void WindowRig::doubleClick(QWidget *widget)
{
    const QPointF at = QRectF(widget->rect()).center();
    const QPointF global = widget->mapToGlobal(at);
    // After the test library's own clicks, and far enough on that none of them pairs with these.
    const auto start = static_cast<quint64>(QTest::lastMouseTimestamp) + 10000;
    // The held buttons are those down after the event, so a release lists none. The two presses
    // are 120 ms apart.
    const struct
    {
        QEvent::Type type;
        Qt::MouseButtons held;
        quint64 at;
    } steps[] = {{QEvent::MouseButtonPress, Qt::LeftButton, start},
        {QEvent::MouseButtonRelease, Qt::NoButton, start + 60},
        {QEvent::MouseButtonDblClick, Qt::LeftButton, start + 120},
        {QEvent::MouseButtonRelease, Qt::NoButton, start + 180}};
    // A handler may delete the widget midway through the sequence; the pointer then turns null and
    // the remaining events are dropped.
    const QPointer<QWidget> alive(widget);
    for (const auto &step : steps) {
        if (!alive) {
            return;
        }
        QMouseEvent event(step.type, at, global, Qt::LeftButton, step.held, Qt::NoModifier);
        event.setTimestamp(step.at);
        QApplication::sendEvent(widget, &event);
    }
    // Moves the test library's clock past these events so that its next click does not pair with
    // them. From a last timestamp of 500, the events run from 10500 to 10680 and the clock ends at
    // 20500.
    QTest::lastMouseTimestamp = static_cast<int>(start + 10000);
}

void WindowRig::advance(double seconds)
{
    deck1().advance(seconds);
    deck2().advance(seconds);
}

void WindowRig::secondThenTick(double seconds)
{
    // The decks move first, so the tick sees their new positions.
    advance(seconds);
    tick();
}

::testing::AssertionResult WindowRig::tickUntil(const std::function<bool()> &reached, int limit)
{
    // The condition is tested before each tick, so one that already holds costs no time.
    for (int ticks = 0; ticks < limit; ++ticks) {
        if (reached()) {
            return ::testing::AssertionSuccess();
        }
        secondThenTick();
    }
    // The loop ends on a tick whose result has not been tested yet. With a limit of 3 there are up
    // to three ticks and four tests.
    if (reached()) {
        return ::testing::AssertionSuccess();
    }
    const Форма1 &w = *m_window;
    const auto shown = [](const MixerVariable &variable) {
        return variable.isSet() ? QString::number(variable.value()) : QStringLiteral("unset");
    };
    return ::testing::AssertionFailure()
        << "not reached in " << limit << " ticks: filnum " << shown(w.filnum).toStdString()
        << ", whichplayer " << shown(w.whichplayer).toStdString() << ", incrmode "
        << shown(w.incrmode).toStdString() << ", deck 1 at " << deck1().CurrentPosition() << " of "
        << deck1().Duration() << " s, deck 2 at " << deck2().CurrentPosition() << " of "
        << deck2().Duration() << " s, " << (inPlayingState() ? "playing" : "stopped");
}

QStringList WindowRig::entries() const
{
    QStringList texts;
    for (int i = 0; i < m_window->playlist().count(); ++i) {
        texts << m_window->playlist().entryText(i);
    }
    return texts;
}

QString WindowRig::entry(int index) const
{
    return m_window->playlist().entryText(index);
}

void WindowRig::select(int index)
{
    m_window->playlist().select(index);
}

bool WindowRig::inPlayingState() const
{
    const Форма1 &w = *m_window;
    // All six flags must agree. inStoppedState wants the opposite of each one, so with a mixture
    // both are false, and a false result here does not by itself mean stopped.
    return w.Изображение4->isEnabled() && !w.Изображение5->isEnabled()
        && w.Изображение6->isEnabled() && w.Изображение8->isEnabled() && !w.Текст2->isEnabled()
        && !w.UpDown2->isEnabled();
}

bool WindowRig::inStoppedState() const
{
    const Форма1 &w = *m_window;
    return !w.Изображение4->isEnabled() && w.Изображение5->isEnabled()
        && !w.Изображение6->isEnabled() && !w.Изображение8->isEnabled() && w.Текст2->isEnabled()
        && w.UpDown2->isEnabled();
}
