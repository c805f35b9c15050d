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
