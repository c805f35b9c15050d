#pragma once

#include <QByteArray>
#include <QColor>
#include <QSize>
#include <QString>
#include <ostream>

// Pictures made at test time: solid colours that survive JPEG coding closely enough to be told
// apart by a single pixel.
void writeSolidJpeg(const QString &path, QSize size, const QColor &colour);
void writeBytes(const QString &path, const QByteArray &bytes);

// A small, valid JPEG whose frame header claims the given size instead of its own.
QByteArray jpegClaimingSize(QSize claimed);

// A progressive JPEG of the given size, solid or of noise, with `scans` scans: the encoder's own,
// then its last scan again and again. Each scan makes a decoder go over the whole picture, and a
// repeated refinement scan of a solid picture takes a few bytes: a small file of long decoding.
QByteArray progressiveJpeg(QSize size, int scans, bool noise = false);
// The scans of a JPEG, counted from its markers.
int countJpegScans(const QByteArray &jpeg);

// The nearest of the given named colours to a colour read back from a picture.
struct NamedColour
{
    const char *name;
    QColor colour;
};
QString nearestName(const QColor &colour, std::initializer_list<NamedColour> candidates);

// Readable failure messages for Qt strings.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}
