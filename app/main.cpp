#include "AudioEngine.h"
#include "CommandLine.h"
#include "ExternalFiles.h"
#include "MainWindow.h"
#include "MediaPlayer2.h"
#include "ProgramFolder.h"
#include "QtOpenFileDialog.h"
#include "TrackTitle.h"
#include "Transport.h"

#include <QApplication>
#include <QByteArray>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QList>
#include <QSettings>
#include <QTemporaryDir>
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
    // Read before Qt starts, so that --help and --version answer without a display.
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.append(QFile::decodeName(argv[i]));
    }
    const CommandLine commandLine = parseCommandLine(arguments);
    switch (commandLine.action) {
    case CommandLine::Action::Help:
        std::fputs(qPrintable(usageText()), stdout);
        return 0;
    case CommandLine::Action::Version:
        std::fputs(qPrintable(versionText()), stdout);
        return 0;
    case CommandLine::Action::Error:
        std::fprintf(stderr, "%s\n", qPrintable(commandLine.error));
        return 2;
    case CommandLine::Action::Run:
        break;
    }

    passOn = qInstallMessageHandler(holdMessage);
    QApplication application(argc, argv);
    passOnHeldMessages();
    QApplication::setApplicationName(QStringLiteral("velodeck"));
    QApplication::setApplicationVersion(QStringLiteral(VELODECK_VERSION));
    // The program keeps nothing between runs, but Qt's file dialog stores its folder history in
    // the user's settings when it closes: that goes to a folder of this run's own, gone with it.
    QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
        settings.isValid() ? settings.path() : QStringLiteral("/nonexistent"));
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
        settings.isValid() ? settings.path() : QStringLiteral("/nonexistent"));
    // The file dialog and the tooltips take the form's font too, so one typeface serves the whole
    // program: a second one would cost its font files and glyph caches (bench/README.md has the
    // figures).
    QApplication::setFont(Форма1::formFont());

    // A player already running takes the files, and this one has nothing more to do.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!commandLine.files.isEmpty() && bus.isConnected() && bus.interface() != nullptr
        && bus.interface()->isServiceRegistered(kMprisServiceName)) {
        bool allTaken = false;
        if (handFilesToRunningPlayer(bus, commandLine.files, &allTaken)) {
            return allTaken ? 0 : 1;
        }
    }

    AudioEngine audio;
    QtOpenFileDialog fileDialog;
    Форма1 window({[&audio](QWidget *parent) { return audio.makeDeck(parent); },
        audio.volumeComponent(), fileDialog, skinFolder()});
    // Owned by the window. Its PlayPause pauses and resumes the player as the deck panel does.
    auto *mediaControls = new MediaPlayer2Service(window, bus);
    mediaControls->setTitleReader(trackTitle);
    mediaControls->setPauseHook({[&window] { return window.transport().isPaused(); },
        [&window] { window.transport().pause(); }, [&window] { window.transport().resume(); }});
    mediaControls->publish();
    window.showCentred();
    // The sound device opens once the window is on screen, so that it shows without waiting.
    QTimer::singleShot(0, &window, [&audio] { audio.startOutput(); });
    if (!commandLine.files.isEmpty()) {
        QTimer::singleShot(0, &window, [&window, &commandLine] {
            openCommandLineFiles(window, commandLine.files, commandLine.enqueue);
        });
    }

    return QApplication::exec();
}
