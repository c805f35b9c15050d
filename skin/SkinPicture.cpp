#include "SkinPicture.h"

#include "PlainFile.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <algorithm>
#include <array>
#include <cstring>
#include <unistd.h>

namespace {

// Reads a file through its descriptor with pread, so whoever else reads it keeps its place.
class ByteSource
{
public:
    explicit ByteSource(int descriptor)
        : m_descriptor(descriptor)
    { }

    // The next byte, or -1 at the end.
    int next()
    {
        if (m_at == m_filled && !refill()) {
            return -1;
        }
        return m_buffer[m_at++];
    }

    // Passes over the bytes up to and including the next `byte`; false when there is none.
    bool passBeyond(unsigned char byte)
    {
        while (m_at < m_filled || refill()) {
            const void *found = std::memchr(m_buffer.data() + m_at, byte, m_filled - m_at);
            if (found) {
                m_at = static_cast<size_t>(
                           static_cast<const unsigned char *>(found) - m_buffer.data())
                    + 1;
                return true;
            }
            m_at = m_filled;
        }
        return false;
    }

    void skip(qint64 bytes)
    {
        const auto buffered = static_cast<qint64>(m_filled - m_at);
        if (bytes <= buffered) {
            m_at += static_cast<size_t>(bytes);
            return;
        }
        m_offset += bytes - buffered;
        m_at = m_filled = 0;
    }

private:
    bool refill()
    {
        const ssize_t got = ::pread(m_descriptor, m_buffer.data(), m_buffer.size(), m_offset);
        if (got <= 0) {
            return false;
        }
        m_offset += got;
        m_at = 0;
        m_filled = static_cast<size_t>(got);
        return true;
    }

    int m_descriptor;
    qint64 m_offset = 0; // of the byte after the buffer
    std::array<unsigned char, 16 * 1024> m_buffer {};
    size_t m_at = 0;
    size_t m_filled = 0;
};

// The scans of the first picture of a JPEG file, counted from its markers without decoding
// anything; counting stops once past `limit`.
int jpegScans(int descriptor, int limit)
{
    ByteSource bytes(descriptor);
    int scans = 0;
    // Between markers lie a segment's stated length or the entropy-coded data of a scan, in which
    // 0xFF is always followed by 0x00 or a restart marker.
    while (scans <= limit && bytes.passBeyond(0xFF)) {
        int marker = bytes.next();
        while (marker == 0xFF) {
            marker = bytes.next(); // fill bytes
        }
        if (marker < 0 || marker == 0xD9) {
            break; // the end of the file, or of the first picture
        }
        if (marker == 0x00 || marker == 0x01 || marker == 0xD8
            || (marker >= 0xD0 && marker <= 0xD7)) {
            continue; // markers without a segment
        }
        const int high = bytes.next();
        const int low = bytes.next();
        if (low < 0) {
            break;
        }
        if (marker == 0xDA) {
            ++scans;
        }
        bytes.skip(std::max((high << 8 | low) - 2, 0));
    }
    return scans;
}

bool fitsTheBounds(QSize size)
{
    return size.isValid() && !size.isEmpty() && size.width() <= kMaxSkinPictureSide
        && size.height() <= kMaxSkinPictureSide
        && qint64 {size.width()} * size.height() <= kMaxSkinPicturePixels;
}

// Whether a JPEG's scans make a decode that stays short: each goes over the whole picture.
bool scansAreFew(int descriptor, QSize size)
{
    const qint64 pixels = qint64 {size.width()} * size.height();
    const auto limit = static_cast<int>(
        std::min<qint64>(kMaxSkinJpegScans, kMaxSkinJpegScanPixels / std::max<qint64>(pixels, 1)));
    return jpegScans(descriptor, limit) <= limit;
}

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
    if (!fitsTheBounds(claimed)) {
        return std::nullopt;
    }
    // The program's own pictures are known; a file's JPEG scans are counted before it is decoded.
    if (file.handle() >= 0 && reader.format() == "jpeg" && !scansAreFew(file.handle(), claimed)) {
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
    if (!reader.read(&image) || image.isNull() || !fitsTheBounds(image.size())) {
        return std::nullopt;
    }
    return QPixmap::fromImage(std::move(image));
}
