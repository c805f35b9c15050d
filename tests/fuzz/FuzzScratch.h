#pragma once

#include <QByteArrayView>
#include <QString>

// Where a fuzz input becomes a file, for code that only takes paths: one folder per process, made
// on first use and removed at exit, with the same few names written over and over.
namespace fuzz_scratch {

QString folder();

// Writes `bytes` to `name` in the folder, in place of what was there, and gives its path.
QString put(const QString &name, QByteArrayView bytes);

// The same bytes as a 64-bit hash, for choices a property check makes from its input (chunk
// sizes, seek targets) that must be the same every time the input is replayed.
quint64 hash(QByteArrayView bytes);

} // namespace fuzz_scratch
