/*
 * Turns the command line into a CommandLine value and supplies the texts for help and version.
 * Parsing is one pass from left to right that prints nothing and ends nothing; the caller acts on
 * the action, the enqueue flag, the files and the error it gets back.
 */
#include "CommandLine.h"

#ifndef VELODECK_VERSION
// The version must be a string literal, because versionText joins it to its neighbours at compile
// time.
#define VELODECK_VERSION "0.0.0"
#endif

CommandLine parseCommandLine(const QStringList &arguments)
{
    CommandLine line;
    bool optionsEnded = false;
    for (const QString &argument : arguments) {
        // Files are tested first, so that after "--" nothing counts as an option: "-- -e" gives a
        // file named "-e", and a second "--" is a file as well.
        if (optionsEnded || !argument.startsWith(QLatin1Char('-'))
            || argument == QLatin1String("-")) {
            line.files.append(argument);
        } else if (argument == QLatin1String("--")) {
            optionsEnded = true;
        } else if (argument == QLatin1String("-e") || argument == QLatin1String("--enqueue")) {
            line.enqueue = true;
        } else if (argument == QLatin1String("-h") || argument == QLatin1String("--help")) {
            // An unknown option anywhere is an error; else the first of these two wins.
            if (line.action == CommandLine::Action::Run) {
                line.action = CommandLine::Action::Help;
            }
        } else if (argument == QLatin1String("-v") || argument == QLatin1String("--version")) {
            if (line.action == CommandLine::Action::Run) {
                line.action = CommandLine::Action::Version;
            }
        } else if (line.action != CommandLine::Action::Error) {
            // An error replaces Help or Version, and neither can replace it later, as both need
            // the action to be Run still. Only the first unknown option is reported: "-h -x -y"
            // names "-x".
            line.action = CommandLine::Action::Error;
            line.error = QStringLiteral("velodeck: unknown option '%1' (try 'velodeck --help')")
                             .arg(argument);
        }
    }
    return line;
}

QString usageText()
{
    return QStringLiteral(
        "Usage: velodeck [OPTION]... [FILE]...\n"
        "Plays a playlist on two decks and cross-fades each track into the next.\n"
        "\n"
        "Each FILE (MP3, WAV or an M3U playlist) is appended to the playlist in the order given,\n"
        "then the player starts. When a player is already running, the files are appended to\n"
        "its playlist instead and this command ends.\n"
        "\n"
        "  -e, --enqueue   only append the files; do not start the player\n"
        "  -h, --help      show this help and exit\n"
        "  -v, --version   show the version and exit\n");
}

QString versionText()
{
    return QStringLiteral("velodeck " VELODECK_VERSION "\n");
}
