#pragma once

#include <QPixmap>
#include <QString>
#include <optional>

// Skin pictures come from a folder anyone can write to, so a file is only decoded when it is a
// plain file of sane length whose header claims a sane size: a JPEG header can promise
// 60000 x 60000 pixels in a few hundred bytes, and a named pipe would never finish reading.
inline constexpr int kMaxSkinPictureSide = 4096;
inline constexpr qint64 kMaxSkinFileBytes = 64 * 1024 * 1024;

// The picture in the file at path (a resource path such as ":/art/add.jpg" works too), or
// nothing when the file is missing, not a plain file, too large, or cannot be decoded. The
// format is told from the content, whatever the file's name says.
std::optional<QPixmap> loadSkinPicture(const QString &path);
