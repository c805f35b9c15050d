#include "ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>

QString programFolder()
{
    // applicationDirPath() reads /proc/self/exe, so a symbolic link to the program still leads
    // to the folder the skin was installed beside.
    return QCoreApplication::applicationDirPath();
}

#ifndef VELODECK_SKIN_FROM_PROGRAM
#define VELODECK_SKIN_FROM_PROGRAM "btns"
#endif

QString skinFolder()
{
    const QDir program(programFolder());
    if (program.exists(QStringLiteral("btns"))) {
        return program.filePath(QStringLiteral("btns"));
    }
    return QDir::cleanPath(program.filePath(QStringLiteral(VELODECK_SKIN_FROM_PROGRAM)));
}
