#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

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
    // Something the user did while playing (Clear, removing the incoming entry during a fade,
    // adding after the last track ended, a negative length that hands over without a fade)
    // leaves the marker where the engine puts it, not where the decks are.
    Loose,
};

// What the playlist must hold, kept beside the window: the paths as they were added, in list
// order, and how far the marker can be held to the decks.
struct ShadowPlaylist
{
    QStringList paths;
    // Every path added in the session, with its length; 0 for a path no deck can play.
    QHash<QString, double> durations;
    MarkerSync sync = MarkerSync::Stopped;
    // After an Add in the second after the last track ended, the engine takes the new entry for
    // the playing one and the marker stays a place further up, on the track that ended.
    bool markerLags = false;
};

// The entry that carries the marker in front of its own path, or -1.
int markedIndex(WindowRig &rig, const QStringList &paths);
// How many entries begin with the marker.
int markerCount(WindowRig &rig);
// The list, the mixer state, the faders and the decks, for a report.
QString windowState(WindowRig &rig);
