#pragma once

#include <QByteArray>
#include <QString>
#include <utility>
#include <vector>

// Every input of a fuzz corpus folder, by name, for the tests that replay it in every build.
std::vector<std::pair<QString, QByteArray>> corpusInputs(const QString &folder);
