#pragma once

#include "AudioLibrary.h"

#include <QByteArrayView>

// Recognises MPEG audio (layers I to III, MPEG 1, 2 and 2.5) by its frame headers, so that random
// bytes that happen to hold a sync word are not taken for sound.
namespace mpeg_sniffer {

// The size of the ID3v2 tag at the start of `head` (header and footer included), or 0.
qsizetype id3v2Size(QByteArrayView head);

// The offset of the first of three consecutive, consistent frame headers in `bytes` that starts
// at or before `searchLimit`, or -1. When `endOfFile` is true, `bytes` runs to the end of the file
// and a shorter run of frames that ends exactly there also counts.
qsizetype findFrames(QByteArrayView bytes, qsizetype searchLimit, bool endOfFile);

// The size in bytes of the whole stream, as the Xing or Info tag in the frame at `frameOffset`
// gives it (LAME and most encoders write one), or -1 when there is no such tag or size.
qint64 taggedStreamBytes(QByteArrayView bytes, qsizetype frameOffset);

} // namespace mpeg_sniffer
