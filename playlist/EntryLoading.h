#pragma once

#include "Deck.h"

#include <QString>
#include <QtGlobal>

class Playlist;

// The tooltip of an entry passed over for `problem`.
QString skipNoteFor(Deck::MediaProblem problem);

// Gives `deck` the entries from `from` on, one after the other, until one it can play; each
// entry it cannot play keeps its text and gets a note saying why, and the one it plays loses any
// note it had. The index of the entry the deck now holds, or -1 when none from `from` to the end
// of the list can play (the deck then holds the last one tried). Starts nothing. GUI thread.
qint64 loadFirstPlayable(Playlist &list, Deck &deck, qint64 from);
