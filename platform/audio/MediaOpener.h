#pragma once

#include "../Deck.h"
#include "AudioLibrary.h"
#include "Decoder.h"

#include <QString>
#include <memory>

// Turns what a deck is given into a decoder: an audio file, or an M3U/M3U8 playlist whose playable
// entries play back to back. nullptr for anything with nothing to play.
// Runs on the GUI thread; the work is bounded however large or looped a playlist is.
class MediaOpener
{
public:
    // A playlist mixing rates is played at `outputRate`, so the chain has one rate of its own.
    explicit MediaOpener(int outputRate);

    std::unique_ptr<Decoder> open(const QString &path) const;
    // Why open() found nothing to play at `path`.
    static Deck::MediaProblem problemWith(const QString &path);

    // Playlists inside playlists are followed this many levels down.
    static constexpr int kMaxNesting = 4;
    // At most this many entries (lines naming something) are looked at, over all levels.
    static constexpr int kMaxEntriesRead = 4096;
    // At most this many entries become part of the media.
    static constexpr int kMaxEntriesPlayed = 1000;
    // A larger playlist file is read only up to here.
    static constexpr qint64 kMaxPlaylistBytes = 4 * 1024 * 1024;

private:
    std::unique_ptr<Decoder> openPlaylist(const QString &path) const;

    int m_outputRate;
};
