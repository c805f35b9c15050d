#include "WindowRig.h"

#include "ImageButton.h"
#include "PlaylistModel.h"
#include "SpinControl.h"

#include <QLineEdit>
#include <QSlider>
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
    const QString path = QStringLiteral("/music/%1").arg(name);
    m_decks.library().durations.insert(path, seconds);
    m_dialog.answer(path);
    m_window->Изображение2_Click();
    return path;
}

QString WindowRig::addUnplayable(const QString &name)
{
    const QString path = QStringLiteral("/music/%1").arg(name);
    m_dialog.answer(path);
    m_window->Изображение2_Click();
    return path;
}

void WindowRig::advance(double seconds)
{
    deck1().advance(seconds);
    deck2().advance(seconds);
}

void WindowRig::secondThenTick(double seconds)
{
    advance(seconds);
    tick();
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
