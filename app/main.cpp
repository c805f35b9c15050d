#include "MainWindow.h"
#include "ProgramFolder.h"
#include "QtOpenFileDialog.h"
#include "audio/AudioEngine.h"

#include <QApplication>
#include <QByteArray>
#include <QList>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

namespace {

// Qt tells of a display it cannot open in a few warnings and a fatal error, then aborts. While
// the application is made its messages are held: a fatal one becomes one line and exit status 1,
// the others are passed on once it stands.
struct HeldMessage
{
    QtMsgType type;
    QByteArray category;
    QString text;
};
QList<HeldMessage> heldMessages;
QtMessageHandler passOn = nullptr;

void holdMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtFatalMsg) {
        std::fputs("velodeck: no display could be opened\n", stderr);
        std::_Exit(EXIT_FAILURE);
    }
    heldMessages.push_back({type, context.category ? context.category : "", text});
}

void passOnHeldMessages()
{
    qInstallMessageHandler(passOn);
    for (const HeldMessage &message : std::as_const(heldMessages)) {
        const QMessageLogContext context(nullptr, 0, nullptr, message.category.constData());
        qt_message_output(message.type, context, message.text);
    }
    heldMessages.clear();
}

} // namespace

int main(int argc, char **argv)
{
    passOn = qInstallMessageHandler(holdMessage);
    QApplication application(argc, argv);
    passOnHeldMessages();
    QApplication::setApplicationName(QStringLiteral("velodeck"));
    // The file dialog and the tooltips take the form's font too, so one typeface serves the whole
    // program: a second one would cost its font files and glyph caches, most of a megabyte.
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
