/*
 * Reads the regular files of a folder whole, in name order; one that cannot be opened is skipped,
 * and a missing folder gives an empty list.
 */
#include "FuzzCorpus.h"

#include <QDir>
#include <QFile>

std::vector<std::pair<QString, QByteArray>> corpusInputs(const QString &folder)
{
    std::vector<std::pair<QString, QByteArray>> inputs;
    const QDir corpus(folder);
    for (const QString &name : corpus.entryList(QDir::Files, QDir::Name)) {
        QFile file(corpus.filePath(name));
        if (file.open(QIODevice::ReadOnly)) {
            inputs.emplace_back(name, file.readAll());
        }
    }
    return inputs;
}
