/*
 * Makes the picture files the skin tests load and names the colours read back from them. Ordinary
 * pictures come straight from Qt's JPEG writer, while the special ones are encoded first and then
 * altered as bytes: one gets false dimensions in its header, another gets extra copies of its last
 * scan. A walk over the JPEG markers finds the scans, both for building such a file and for
 * counting what it holds.
 */
#include "SkinFixtures.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <gtest/gtest.h>

void writeSolidJpeg(const QString &path, QSize size, const QColor &colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QImageWriter writer(path, "jpeg");
    writer.setQuality(95);
    ASSERT_TRUE(writer.write(image)) << qPrintable(writer.errorString());
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray jpegClaimingSize(QSize claimed)
{
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::gray);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.write(image);
    // Baseline frame header: FF C0, length (2), precision (1), height (2), width (2).
    const qsizetype frame = bytes.indexOf(QByteArray("\xff\xc0", 2));
    if (frame < 0) {
        ADD_FAILURE() << "no baseline frame header";
        return {};
    }
    // Both sizes are stored high byte first in 16 bits, so neither may exceed 65535. 60000 becomes
    // 234 and 96, as 234 * 256 + 96 = 60000.
    bytes[frame + 5] = char(claimed.height() >> 8);
    bytes[frame + 6] = char(claimed.height() & 0xff);
    bytes[frame + 7] = char(claimed.width() >> 8);
    bytes[frame + 8] = char(claimed.width() & 0xff);
    return bytes;
}

namespace {

// The offsets of a JPEG's scan headers, up to its end marker.
QList<qsizetype> scanOffsets(const QByteArray &jpeg)
{
    QList<qsizetype> offsets;
    const auto byte = [&jpeg](qsizetype at) { return static_cast<unsigned char>(jpeg.at(at)); };
    // Starts past the two-byte start marker and stops while a marker and its length can still be
    // read.
    for (qsizetype at = 2; at + 3 < jpeg.size();) {
        if (byte(at) != 0xff) {
            ++at; // entropy-coded data
            continue;
        }
        const unsigned char marker = byte(at + 1);
        if (marker == 0xd9) {
            break;
        }
        // None of these has a length field. A repeated FF is padding, so only one byte is skipped
        // and the next FF may begin a real marker; a stuffed zero or a restart marker takes two.
        if (marker == 0xff || marker == 0x00 || (marker >= 0xd0 && marker <= 0xd7)) {
            at += marker == 0xff ? 1 : 2;
            continue;
        }
        if (marker == 0xda) {
            offsets << at;
        }
        // The length counts its own two bytes but not the marker, hence the 2.
        at += 2 + (byte(at + 2) << 8 | byte(at + 3));
    }
    return offsets;
}

} // namespace

QByteArray progressiveJpeg(QSize size, int scans, bool noise)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(10, 120, 200));
    if (noise) {
        // A fixed seed gives the same noise on every run.
        quint32 state = 12345;
        for (int y = 0; y < size.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < size.width(); ++x) {
                state = state * 1664525U + 1013904223U;
                line[x] = qRgb(int(state >> 24), int((state >> 16) & 0xff), (x ^ y) & 0xff);
            }
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    writer.setQuality(90);
    if (!writer.write(image)) {
        ADD_FAILURE() << qPrintable(writer.errorString());
        return {};
    }
    const QList<qsizetype> offsets = scanOffsets(bytes);
    const qsizetype end = bytes.lastIndexOf(QByteArray("\xff\xd9", 2));
    // Also catches a missing end marker, where end is -1.
    if (offsets.isEmpty() || end < offsets.last()) {
        ADD_FAILURE() << "no scans in the encoder's progressive JPEG";
        return {};
    }
    const QByteArray last = bytes.mid(offsets.last(), end - offsets.last());
    QByteArray out = bytes.left(end);
    out.reserve(out.size() + (scans - offsets.size()) * last.size() + 2);
    // If the encoder made 10 scans and 12 are asked for, two copies are added. Asking for fewer
    // than it made removes none.
    for (qsizetype i = offsets.size(); i < scans; ++i) {
        out += last;
    }
    return out + QByteArray("\xff\xd9", 2);
}

int countJpegScans(const QByteArray &jpeg)
{
    return int(scanOffsets(jpeg).size());
}

QString nearestName(const QColor &colour, std::initializer_list<NamedColour> candidates)
{
    QString best = QStringLiteral("?");
    // Squared distance, and the match must be strictly nearer: 40 off in all three channels is
    // already "?".
    int bestDistance = 3 * 40 * 40; // farther than this is no match at all
    for (const NamedColour &candidate : candidates) {
        const int dr = colour.red() - candidate.colour.red();
        const int dg = colour.green() - candidate.colour.green();
        const int db = colour.blue() - candidate.colour.blue();
        const int distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = QString::fromLatin1(candidate.name);
        }
    }
    return best;
}
