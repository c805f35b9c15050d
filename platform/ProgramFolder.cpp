#include "ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>

QString programFolder()
{
    // applicationDirPath() reads /proc/self/exe, so a symbolic link to the program still leads
    // to the folder the skin was installed beside.
    return QCoreApplication::applicationDirPath();
}

// The installed skin relative to the installed program, from the install rules (the top
// CMakeLists.txt), so that the two cannot drift apart.
#ifndef VELODECK_SKIN_FROM_PROGRAM
#define VELODECK_SKIN_FROM_PROGRAM "btns"
#endif

QString skinFolderFor(const QString &folder)
{
    const QDir program(folder);
    if (program.exists(QStringLiteral("btns"))) {
        return program.filePath(QStringLiteral("btns"));
    }
    return QDir::cleanPath(program.filePath(QStringLiteral(VELODECK_SKIN_FROM_PROGRAM)));
}

QString skinFolder()
{
    return skinFolderFor(programFolder());
}
