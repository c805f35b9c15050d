#pragma once

#include "../Deck.h"
#include "AudioLibrary.h"
#include "BackgroundWork.h"
#include "Decoder.h"
#include "M3uMedia.h"

#include <QString>
#include <memory>

// Turns what a deck is given into a decoder: an audio file, or an M3U/M3U8 playlist whose playable
// entries play back to back. nullptr for anything with nothing to play.
// Runs on the GUI thread, and costs it little: the work is bounded however large or looped a
// playlist is, and a length that takes long to learn (a long MP3 without a whole tag, the entries
// of a long playlist) is estimated first and learnt by work it hands to `background`.
class MediaOpener
{
public:
    // A playlist mixing rates is played at `outputRate`, so the chain has one rate of its own.
    // Without `background` every length is learnt before open() returns, however long it takes.
    explicit MediaOpener(int outputRate, BackgroundWork *background = nullptr);

    std::unique_ptr<Decoder> open(const QString &path) const;
    // Why open() found nothing to play at `path`.
    static Deck::MediaProblem problemWith(const QString &path);

    // Playlists inside playlists are followed this many levels down.
    static constexpr int kMaxNesting = 4;
    // At most this many entries (lines naming something) are looked at, over all levels.
    static constexpr int kMaxEntriesRead = 4096;
    // At most this many entries become part of the media.
    static constexpr int kMaxEntriesPlayed = M3uMedia::kMaxEntriesPlayed;
    // MPEG audio counted frame by frame on the caller's thread, at most: about a millisecond.
    static constexpr qint64 kScanAtOnceBytes = 512 * 1024;
    // A playlist's entries are measured on the caller's thread up to this many files (and always
    // up to the first that plays).
    static constexpr int kFilesOpenedAtOnce = 16;
    // A larger playlist file is read only up to here.
    static constexpr qint64 kMaxPlaylistBytes = 4 * 1024 * 1024;

private:
    std::unique_ptr<Decoder> openPlaylist(const QString &path) const;

    int m_outputRate;
    BackgroundWork *m_background;
};
