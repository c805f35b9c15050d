/*
 * Drives the window through its own commands and reads the playing state from the Stop button's
 * enabled flag.
 */
#include "RealDeckWindow.h"

#include "ImageButton.h"

#include <QTimer>

RealDeckWindow::RealDeckWindow(AudioEngine::Output output, int handDrivenRate)
    : m_audio(output, handDrivenRate)
    , m_window({[this](QWidget *parent) { return m_audio.makeDeck(parent); },
          m_audio.volumeComponent(), m_dialog, m_skin.path()})
{
    if (output == AudioEngine::Output::HandDriven) {
        m_window.Часы1->stop();
    }
}

void RealDeckWindow::add(const QString &path)
{
    // Queued first, because the scripted dialog treats an empty queue as a cancel.
    m_dialog.answer(path);
    m_window.Изображение2_Click();
}

bool RealDeckWindow::playing() const
{
    return m_window.Изображение6->isEnabled();
}
