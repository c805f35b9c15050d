#pragma once

#include <QList>
#include <QStringList>
#include <QUrl>

class Playlist;
class Форма1;

// Appends each path that names a file, in the order given, as Add appends the file chosen in
// its dialog: by its full path. Gives back the paths that name no file; they are not appended.
QStringList appendFiles(Playlist &list, const QStringList &paths);

// The local files among dropped or handed-over addresses, in their order.
QStringList localFiles(const QList<QUrl> &urls);

// The files of the command line: appended, then, unless only enqueued, Play is pressed for the
// user when it can be. Files that are not there are named on standard error.
void openCommandLineFiles(Форма1 &window, const QStringList &paths, bool enqueue);
