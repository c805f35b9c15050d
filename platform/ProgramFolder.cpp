#include "ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>

QString programFolder()
{
    // applicationDirPath() reads /proc/self/exe, so a symbolic link to the program still leads
    // to the folder the skin was installed beside.
    return QCoreApplication::applicationDirPath();
}

QString skinFolder()
{
    return QDir(programFolder()).filePath(QStringLiteral("btns"));
}
