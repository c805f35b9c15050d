/*
 * Turns bytes into files in a temporary folder that lives as long as the process. put() gets the
 * folder through folder(), so it exists before the first write, and a failure in either aborts.
 */
#include "FuzzScratch.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

namespace fuzz_scratch {

QString folder()
{
    static const QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/velodeck-fuzz-XXXXXX"));
    if (!dir.isValid()) {
        // Without a folder no input can be tried; a fuzzer that went on would only find this.
        std::fprintf(stderr, "no scratch folder: %s\n", qPrintable(dir.errorString()));
        std::abort();
    }
    return dir.path();
}

QString put(const QString &name, QByteArrayView bytes)
{
    QString path = folder() + u'/' + name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(bytes.data(), bytes.size()) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::abort();
    }
    return path;
}

quint64 hash(QByteArrayView bytes)
{
    quint64 value = 0xcbf29ce484222325u;
    // The cast to quint8 keeps bytes above 0x7F from being sign-extended, so the hash does not
    // depend on whether char is signed.
    for (const char c : bytes) {
        value = (value ^ static_cast<quint8>(c)) * 0x100000001b3u;
    }
    return value;
}

} // namespace fuzz_scratch
