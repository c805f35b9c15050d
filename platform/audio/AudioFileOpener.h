#pragma once

#include "AudioLibrary.h"
#include "Decoder.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <memory>

// Opens one audio file with the decoder its content calls for, whatever its name says: MPEG audio
// through libmpg123, everything else libsndfile reads through libsndfile.
// nullptr for anything that is not a readable, playable regular file.
std::unique_ptr<Decoder> openAudioFile(const QString &path);
// The same for a file named as the system names it, in bytes that need not be text.
//
// An MPEG stream that no whole tag measures is counted frame by frame before this returns, unless
// `scanBytes` is given: then only a file of at most that many bytes is counted at once (and its
// size taken off), and a longer one gets a first estimate, with the count left to the decoder's
// takeLengthWork(). A count gives up, and nothing is opened, once `cancel` turns true.
std::unique_ptr<Decoder> openAudioFile(const QByteArray &nativeName, qint64 *scanBytes = nullptr,
    const std::atomic<bool> *cancel = nullptr);
