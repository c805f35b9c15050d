#include "SkinPicture.h"

#include "PlainFile.h"

#include <QFile>
#include <QImage>
#include <QImageReader>

namespace {

// The program's own pictures are resources; anything else is opened once, as a plain file, and
// decoded from that descriptor.
bool openPicture(const QString &path, QFile &file)
{
    if (path.startsWith(u':')) {
        file.setFileName(path);
        return file.exists() && file.size() <= kMaxSkinFileBytes && file.open(QIODevice::ReadOnly);
    }
    PlainFile plain = PlainFile::open(path);
    if (!plain.isOpen() || plain.size() > kMaxSkinFileBytes) {
        return false;
    }
    if (!file.open(plain.descriptor(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        return false;
    }
    plain.release();
    return true;
}

} // namespace

std::optional<QPixmap> loadSkinPicture(const QString &path)
{
    QFile file;
    if (!openPicture(path, file)) {
        return std::nullopt;
    }

    QImageReader reader(&file);
    const QSize claimed = reader.size();
    if (!claimed.isValid() || claimed.isEmpty() || claimed.width() > kMaxSkinPictureSide
        || claimed.height() > kMaxSkinPictureSide) {
        return std::nullopt;
    }

    // Some readers stop at the end of a cut file and call what they have the picture: BMP leaves
    // the rows it never read as whatever the memory held. They decode into an image of the size
    // and format the header gives, when handed one: a cleared one makes the missing part black,
    // the same every time.
    QImage image;
    if (const QImage::Format format = reader.imageFormat(); format != QImage::Format_Invalid) {
        image = QImage(claimed, format);
        image.fill(0);
    }
    // What is decoded need not be what the header claimed: an icon's directory lists one size and
    // the PNG inside it may hold another.
    if (!reader.read(&image) || image.isNull() || image.width() > kMaxSkinPictureSide
        || image.height() > kMaxSkinPictureSide) {
        return std::nullopt;
    }
    return QPixmap::fromImage(std::move(image));
}
