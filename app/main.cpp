#include "MainWindow.h"
#include "ProgramFolder.h"
#include "QtOpenFileDialog.h"
#include "audio/AudioEngine.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("velodeck"));
    // The file dialog and the tooltips take the form's font too, so one typeface serves the whole
    // program: a second one would cost its font files and glyph caches (bench/README.md has the
    // figures).
    QApplication::setFont(Форма1::formFont());

    AudioEngine audio;
    QtOpenFileDialog fileDialog;
    Форма1 window({[&audio](QWidget *parent) { return audio.makeDeck(parent); },
        audio.volumeComponent(), fileDialog, skinFolder()});
    window.showCentred();
    // The sound device opens once the window is on screen, so that it shows without waiting.
    QTimer::singleShot(0, &window, [&audio] { audio.startOutput(); });

    return QApplication::exec();
}
