#pragma once

#include <QString>

// The title a file's own tags give it: an MP3's ID3v2 "TIT2" frame (else its ID3v1 title) or a
// WAV's RIFF INFO "INAM". Only a bounded part of the file is read, whatever sizes its tags
// claim, so a huge or broken tag costs no memory and no time. Empty when there is none.
QString trackTitle(const QString &path);
