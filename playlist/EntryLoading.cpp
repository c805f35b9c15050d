/*
 * Walks the playlist until the deck reports a duration above 0 for an entry, and turns the deck's
 * open error into the note left on each one passed over.
 */
#include "EntryLoading.h"

#include "Playlist.h"

#include <algorithm>

QString skipNoteFor(Deck::MediaProblem problem)
{
    switch (problem) {
    case Deck::MediaProblem::NotFound:
        return QStringLiteral("Skipped: file not found");
    case Deck::MediaProblem::Unreadable:
        return QStringLiteral("Skipped: the file cannot be read");
    case Deck::MediaProblem::NotAudio:
        return QStringLiteral("Skipped: not audio");
    case Deck::MediaProblem::NothingPlayable:
        return QStringLiteral("Skipped: nothing playable in the playlist");
    // Neither value gives a reason to show, so both end at the general wording below.
    case Deck::MediaProblem::Unloaded:
    case Deck::MediaProblem::None:
        break;
    }
    return QStringLiteral("Skipped: cannot be played");
}

qint64 loadFirstPlayable(Playlist &list, Deck &deck, qint64 from)
{
    // A negative start counts as 0; a start at or past the count leaves the deck untouched and
    // gives -1.
    for (qint64 index = std::max<qint64>(from, 0); index < list.count(); ++index) {
        const QString path = list.entryText(index);
        deck.setFileName(path);
        if (deck.Duration() > 0) {
            list.setSkipNote(index, QString());
            return index;
        }
        // The error is read before the next setFileName, while it still belongs to this entry.
        list.setSkipNote(index, skipNoteFor(deck.lastOpenError()));
    }
    return -1;
}
