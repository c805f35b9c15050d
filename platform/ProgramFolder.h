#pragma once

#include <QString>

// The folder that holds the program's executable, found from the executable itself (never from
// the working directory), and the skin folder: btns inside it when there is one (the build tree,
// or a skin put beside the program), else the installed skin, found from the program's folder.
QString programFolder();
QString skinFolder();

// The skin folder of a program in `folder`: `folder`/btns when that exists, else the installed
// skin at the same place relative to the program as the install rules put it
// (<prefix>/lib/velodeck/velodeck finds <prefix>/share/velodeck/btns), so an installed tree works
// wherever it is unpacked: /usr, /usr/local, or a folder of its own.
QString skinFolderFor(const QString &folder);
