#pragma once

#include <QPixmap>
#include <QString>
#include <optional>

// Skin pictures come from a folder anyone can write to, and are read on the GUI thread at a
// press, so a file is only decoded when it is a plain file of sane length whose header claims a
// sane size and whose decoding is sure to be short: a JPEG header can promise 60000 x 60000 pixels
// in a few hundred bytes, and a named pipe would never finish reading.
inline constexpr int kMaxSkinPictureSide = 4096;
// Decoding time grows with the pixels (a progressive JPEG of 4096 x 4096 takes half a second);
// the buttons are 60 x 23 and the whole window 350 x 250.
inline constexpr qint64 kMaxSkinPicturePixels = 512 * 512;
// Reading time grows with the bytes, whatever they hold: a JPEG comment or PNG text takes Qt
// 15 to 25 ms a megabyte.
inline constexpr qint64 kMaxSkinFileBytes = 1024 * 1024;
// A progressive JPEG goes over the whole picture once for every scan, and a file of a few kB may
// hold thousands of them.
inline constexpr int kMaxSkinJpegScans = 64;
inline constexpr qint64 kMaxSkinJpegScanPixels = 16 * kMaxSkinPicturePixels;

// The picture in the file at path (a resource path such as ":/art/add.jpg" works too), or
// nothing when the file is missing, not a plain file, too large, would take too long to decode, or
// cannot be decoded. The format is told from the content, whatever the file's name says.
std::optional<QPixmap> loadSkinPicture(const QString &path);
