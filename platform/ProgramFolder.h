#pragma once

#include <QString>

// The folder that holds the program's executable, found from the executable itself (never from
// the working directory), and the skin folder inside it.
QString programFolder();
QString skinFolder();
