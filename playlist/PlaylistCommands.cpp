#include "PlaylistCommands.h"

#include "OpenFileDialog.h"
#include "Playlist.h"

namespace {
const QString kFilter = QStringLiteral("MP3 Files|*.Mp3|Wave Files|*.wav|WinAmp Playlists|*.m3u");
}

void addEntryFromDialog(Playlist &list, OpenFileDialog &dialog)
{
    // Reset before every opening, so that a cancel never re-adds the previous choice.
    dialog.setFileName(QString());
    dialog.setFilter(kFilter);
    dialog.ShowOpen();
    const QString chosen = dialog.FileName();
    if (!chosen.isEmpty()) {
        list.append(chosen);
    }
}

void clearEntries(Playlist &list)
{
    list.clear();
}
