/*
 * Saves pictures and text to disk, with every failure passing through one helper. Pictures go
 * through QImageWriter straight to the target path. Text goes through QSaveFile, which replaces
 * the target only on commit, so a failed text write leaves the earlier file as it was.
 */
#include "ArtFiles.h"

#include <QFile>
#include <QImageWriter>
#include <QSaveFile>
#include <QTextStream>
#include <cstdio>

namespace {

// High enough that small white lettering on blue keeps clean edges; the pictures stay a few
// kilobytes each.
constexpr int kJpegQuality = 95;

bool report(const QString &path, const QString &error)
{
    std::fprintf(stderr, "artgen: %s: %s\n", qPrintable(path), qPrintable(error));
    return false;
}

} // namespace

bool writeJpeg(const QImage &image, const QString &path, JpegScan scan)
{
    QImageWriter writer(path, "jpeg");
    writer.setQuality(kJpegQuality);
    writer.setOptimizedWrite(true);
    writer.setProgressiveScanWrite(scan == JpegScan::Progressive);
    // JPEG has no alpha channel, so the image is brought to opaque RGB first.
    if (!writer.write(image.convertToFormat(QImage::Format_RGB32))) {
        return report(path, writer.errorString());
    }
    return true;
}

bool writePng(const QImage &image, const QString &path)
{
    QImageWriter writer(path, "png");
    if (!writer.write(image)) {
        return report(path, writer.errorString());
    }
    return true;
}

bool writeText(const QByteArray &text, const QString &path)
{
    QSaveFile file(path);
    // The order matters: commit runs only once the file is open and the full byte count was
    // accepted.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        return report(path, file.errorString());
    }
    return true;
}

bool writeResourceList(const QString &path, const QStringList &files)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        return report(path, file.errorString());
    }
    QTextStream out(&file);
    out << "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n<qresource prefix=\"/art\">\n";
    for (const QString &name : files) {
        out << "    <file>" << name << "</file>\n";
    }
    out << "</qresource>\n</RCC>\n";
    // The stream buffers its text, so without this flush the tail could miss the commit.
    out.flush();
    if (!file.commit()) {
        return report(path, file.errorString());
    }
    return true;
}
