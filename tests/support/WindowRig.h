#pragma once

#include "FakeDeck.h"
#include "MainWindow.h"
#include "RecordingVolume.h"
#include "ScriptedFileDialog.h"

#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

class QSlider;

// The real window on fake decks, a scripted file dialog and a recording volume component, with
// time driven by the test: nothing moves until the test advances the decks or ticks.
class WindowRig
{
public:
    WindowRig();

    Форма1 &window() { return *m_window; }
    FakeDeck &deck1() { return *m_decks.deck(0); }
    FakeDeck &deck2() { return *m_decks.deck(1); }
    FakeDeck &deck(int number) { return number == 1 ? deck1() : deck2(); }
    QSlider &fader(int number);
    ScriptedFileDialog &dialog() { return m_dialog; }
    FakeMediaLibrary &library() { return m_decks.library(); }
    RecordingVolume &volume() { return m_volume; }

    // The window's seven buttons, each pressed as a click on it would: its command runs.
    void pressAdd() { m_window->Изображение2_Click(); }
    void pressRemove() { m_window->Изображение1_Click(); }
    void pressClear() { m_window->Изображение3_Click(); }
    void pressPrevious() { m_window->Изображение4_Click(); }
    void pressStop() { m_window->Изображение6_Click(); }
    void pressPlay() { m_window->Изображение5_Click(); }
    void pressNext() { m_window->Изображение8_Click(); }

    // Gives a path a length the fake decks will report, and adds it through the Add command.
    QString add(const QString &name, double seconds);
    // Adds a path that no deck can play, for `problem`.
    QString addUnplayable(
        const QString &name, Deck::MediaProblem problem = Deck::MediaProblem::NotFound);

    // A left double click as the window system gives it: press, release, double-click press,
    // release, in quick succession.
    static void doubleClick(QWidget *widget);

    // One tick of the window's timer, run directly.
    void tick() { m_window->Часы1_Timer(); }
    // Time passing between ticks: both decks move on.
    void advance(double seconds);
    // Advances, then ticks.
    void secondThenTick(double seconds = 1.0);
    // A second and a tick at a time until `reached` holds, at most `limit` ticks: a failure that
    // says where the player stands when it never does, so a test that waits cannot hang.
    [[nodiscard]] ::testing::AssertionResult tickUntil(
        const std::function<bool()> &reached, int limit);

    QStringList entries() const;
    QString entry(int index) const;
    void select(int index);

    // The two transport states, read from the controls' enabled flags.
    bool inPlayingState() const;
    bool inStoppedState() const;

private:
    QTemporaryDir m_skin;
    FakeDeckFactory m_decks;
    ScriptedFileDialog m_dialog;
    RecordingVolume m_volume;
    std::unique_ptr<Форма1> m_window;
};
