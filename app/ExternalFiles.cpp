/*
 * Brings files from outside the window into the playlist: paths from the command line and
 * addresses dropped or handed over. Each way in ends in appendFiles, which reports what it left
 * out and leaves it to the caller to tell the user.
 */
#include "ExternalFiles.h"

#include "ImageButton.h"
#include "MainWindow.h"
#include "Playlist.h"

#include <QFileInfo>
#include <cstdio>

QStringList appendFiles(Playlist &list, const QStringList &paths)
{
    QStringList missing;
    for (const QString &path : paths) {
        const QFileInfo file(path);
        // A folder is not a file either, so it is returned as missing.
        if (path.isEmpty() || !file.isFile()) {
            missing.append(path);
            continue;
        }
        list.append(file.absoluteFilePath());
    }
    return missing;
}

QStringList localFiles(const QList<QUrl> &urls)
{
    QStringList paths;
    for (const QUrl &url : urls) {
        if (url.isLocalFile()) {
            paths.append(url.toLocalFile());
        }
    }
    return paths;
}

void openCommandLineFiles(Форма1 &window, const QStringList &paths, bool enqueue)
{
    const QStringList missing = appendFiles(window.playlist(), paths);
    for (const QString &path : missing) {
        std::fprintf(stderr, "velodeck: %s: no such file\n", qPrintable(path));
    }
    // Play needs at least one file appended: three paths with two missing pass (2 < 3), no paths
    // at all do not (0 < 0).
    if (!enqueue && missing.size() < paths.size() && window.Изображение5->isEnabled()) {
        window.Изображение5_Click();
    }
}
