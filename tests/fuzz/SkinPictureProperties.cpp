/*
 * Writes the input to a scratch file, loads it twice and compares the results, returning at the
 * first check that fails.
 */
#include "SkinPictureProperties.h"

#include "FuzzScratch.h"
#include "SkinPicture.h"

#include <QImage>
#include <cstdio>

namespace {

std::string sized(const char *what, QSize size)
{
    char buffer[160];
    std::snprintf(buffer, sizeof buffer, "%s %d x %d", what, size.width(), size.height());
    return buffer;
}

} // namespace

std::optional<std::string> brokenSkinPictureProperty(QByteArrayView input)
{
    // The fuzzer's markReaderOutcomes opens this file by name after the check returns, so both
    // names must match.
    const QString path = fuzz_scratch::put(QStringLiteral("add_over.jpg"), input);
    const std::optional<QPixmap> first = loadSkinPicture(path);
    const std::optional<QPixmap> second = loadSkinPicture(path);
    if (first.has_value() != second.has_value()) {
        return std::string(first ? "loaded, then not" : "did not load, then did");
    }
    // Both loads agree by here, so this also guards the later uses of second; a refused input
    // breaks no property.
    if (!first) {
        return std::nullopt;
    }
    const QSize size = first->size();
    if (first->isNull() || size.isEmpty()) {
        return sized("loaded a null or empty picture of", size);
    }
    if (size.width() > kMaxSkinPictureSide || size.height() > kMaxSkinPictureSide) {
        return sized("loaded a picture larger than allowed:", size);
    }
    // Compared before the pixels so that the message can give both sizes.
    if (second->size() != size) {
        return sized("loaded as", size) + sized(", then as", second->size());
    }
    if (first->toImage() != second->toImage()) {
        return sized("loaded twice as different pixels, at", size);
    }
    return std::nullopt;
}
