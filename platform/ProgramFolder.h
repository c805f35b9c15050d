#pragma once

#include <QString>

// The folder that holds the program's executable, found from the executable itself (never from
// the working directory), and the skin folder: btns inside it when there is one (the build tree,
// or a skin put beside the program), else the installed skin, found from the program's folder.
QString programFolder();
QString skinFolder();
