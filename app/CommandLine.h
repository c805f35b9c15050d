#pragma once

#include <QString>
#include <QStringList>

// What the program was asked to do on its command line.
struct CommandLine
{
    enum class Action { Run, Help, Version, Error };
    Action action = Action::Run;
    // Only append the files; without it the player also presses Play once they are in.
    bool enqueue = false;
    // The files, in the order given, as typed.
    QStringList files;
    // For Action::Error: the one line to print.
    QString error;
};

// Reads the arguments after the program's name. "--" ends the options, so a file whose name
// begins with "-" can still be given; a lone "-" is a file name.
CommandLine parseCommandLine(const QStringList &arguments);

// What --help and --version print.
QString usageText();
QString versionText();
