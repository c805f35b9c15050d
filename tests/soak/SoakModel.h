#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <algorithm>

class WindowRig;

// A broken rule: `check` names the rule, the same for every breach of it, so that a shortened
// event list can be told to show the same fault; `detail` says what was seen.
struct Violation
{
    QString check;
    QString detail;
};

// How far the now-playing marker can be held to the current deck.
enum class MarkerSync {
    // Stopped: no entry carries the marker.
    Stopped,
    // Entry filnum-1 carries it and names the current deck's file.
    InStep,
    // A Clear while playing leaves the marker where the engine puts it, not where the decks
    // are, until the engine stops the player at the next tick.
    Loose,
};

// What the playlist must hold, kept beside the window: the paths as they were added, in list
// order, and how far the marker can be held to the decks.
struct ShadowPlaylist
{
    QStringList paths;
    // Every path added in the session, with its length; 0 for a path no deck can play.
    QHash<QString, double> durations;
    // Why each path no deck can play fails, as its tooltip must say.
    QHash<QString, QString> skipNotes;
    MarkerSync sync = MarkerSync::Stopped;

    bool canPlay(const QString &path) const { return durations.value(path) > 0; }
    // The first entry from `from` on that a deck can play, or -1.
    int firstPlayable(qint64 from) const
    {
        for (qint64 i = std::max<qint64>(from, 0); i < paths.size(); ++i) {
            if (canPlay(paths[int(i)])) {
                return int(i);
            }
        }
        return -1;
    }
};

// The entry that carries the marker in front of its own path, or -1.
int markedIndex(WindowRig &rig, const QStringList &paths);
// How many entries begin with the marker.
int markerCount(WindowRig &rig);
// The list, the mixer state, the faders and the decks, for a report.
QString windowState(WindowRig &rig);
