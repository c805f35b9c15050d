#include "SkinPicture.h"

#include <QFileInfo>
#include <QImage>
#include <QImageReader>

std::optional<QPixmap> loadSkinPicture(const QString &path)
{
    const QFileInfo file(path);
    if (!file.isFile() || file.size() > kMaxSkinFileBytes) {
        return std::nullopt;
    }

    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    const QSize claimed = reader.size();
    if (!claimed.isValid() || claimed.isEmpty() || claimed.width() > kMaxSkinPictureSide
        || claimed.height() > kMaxSkinPictureSide) {
        return std::nullopt;
    }

    QImage image;
    if (!reader.read(&image) || image.isNull()) {
        return std::nullopt;
    }
    return QPixmap::fromImage(std::move(image));
}
