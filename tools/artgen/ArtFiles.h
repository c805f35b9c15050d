#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

enum class JpegScan { Baseline, Progressive };

// Each returns false, with the reason on standard error, when the file cannot be written.
bool writeJpeg(const QImage &image, const QString &path, JpegScan scan);
bool writePng(const QImage &image, const QString &path);
bool writeText(const QByteArray &text, const QString &path);
// A resource file with prefix /art listing the files by their base names, beside them.
bool writeResourceList(const QString &path, const QStringList &files);
