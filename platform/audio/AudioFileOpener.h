#pragma once

#include "AudioLibrary.h"
#include "Decoder.h"

#include <QByteArray>
#include <QString>
#include <memory>

// Opens one audio file with the decoder its content calls for, whatever its name says: MPEG audio
// through libmpg123, everything else libsndfile reads through libsndfile.
// nullptr for anything that is not a readable, playable regular file.
std::unique_ptr<Decoder> openAudioFile(const QString &path);
// The same for a file named as the system names it, in bytes that need not be text.
std::unique_ptr<Decoder> openAudioFile(const QByteArray &nativeName);
