#pragma once

#include "AudioEngine.h"
#include "MainWindow.h"
#include "ScriptedFileDialog.h"

#include <QTemporaryDir>

// The real window on the real decks of an audio engine, as main() builds it, with a scripted file
// dialog and an empty skin folder. On a hand-driven engine time is the test's: the window's timer
// is stopped, and nothing moves until the test renders sound and calls the ticks.
class RealDeckWindow
{
public:
    explicit RealDeckWindow(AudioEngine::Output output, int handDrivenRate = 48000);

    AudioEngine &audio() { return m_audio; }
    Форма1 &window() { return m_window; }

    // Adds a path through the Add command and the file dialog.
    void add(const QString &path);
    // The Play button's command, as a click on it runs it.
    void pressPlay() { m_window.Изображение5_Click(); }
    // Whether the transport is in the playing state.
    bool playing() const;

private:
    AudioEngine m_audio;
    ScriptedFileDialog m_dialog;
    QTemporaryDir m_skin;
    Форма1 m_window;
};
