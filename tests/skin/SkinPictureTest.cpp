#include "SkinPicture.h"

#include "SkinFixtures.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QImage solid(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(10, 120, 200));
    return image;
}

// An icon file of one PNG image, whose directory lists the image at `listed` (sides of 1..256).
QByteArray iconHolding(const QByteArray &png, QSize listed)
{
    const auto little = [](quint32 value, int bytes) {
        QByteArray out;
        for (int i = 0; i < bytes; ++i) {
            out += char((value >> (8 * i)) & 0xff);
        }
        return out;
    };
    return little(0, 2) + little(1, 2) + little(1, 2) // reserved, icon, one image
        + little(quint32(listed.width()) & 0xff, 1) + little(quint32(listed.height()) & 0xff, 1)
        + little(0, 2) + little(1, 2) + little(32, 2) // no palette, one plane, 32 bits
        + little(quint32(png.size()), 4) + little(6 + 16, 4) + png;
}

struct LoadCase
{
    const char *name;
    std::function<QByteArray()> content;
    QSize expected; // empty: nothing loads
    int scans = 0; // a progressive JPEG's, made to test the limit on them; 0: not counted
};

const std::vector<LoadCase> kLoadCases {
    {"Jpeg",
        [] {
            return encoded(solid({52, 23}), "jpeg");
        },
        {52, 23}},
    {"PngUnderJpegName",
        [] {
            return encoded(solid({7, 9}), "png");
        },
        {7, 9}},
    {"AtTheSizeLimit",
        [] {
            return encoded(solid({kMaxSkinPictureSide, 2}), "jpeg");
        },
        {kMaxSkinPictureSide, 2}},
    {"ClaimsHugeSize",
        [] {
            return jpegClaimingSize({60000, 60000});
        },
        {}},
    {"TallerThanAllowed",
        [] {
            return jpegClaimingSize({16, kMaxSkinPictureSide + 1});
        },
        {}},
    {"IconHoldingAWiderPngThanItLists",
        [] {
            return iconHolding(encoded(solid({kMaxSkinPictureSide + 1, 2}), "png"), {16, 16});
        },
        {}},
    {"IconHoldingThePngItLists",
        [] {
            return iconHolding(encoded(solid({24, 24}), "png"), {24, 24});
        },
        {24, 24}},
    {"ClaimsZeroWidth",
        [] {
            return jpegClaimingSize({0, 16});
        },
        {}},
    // Decoding time: pixels, scans of a progressive JPEG, bytes.
    {"ProgressiveAtThePixelLimit",
        [] {
            return progressiveJpeg({512, 512}, 10, true);
        },
        {512, 512}},
    {"OneRowMoreThanThePixelLimit",
        [] {
            return encoded(solid({512, 513}), "jpeg");
        },
        {}},
    {"WithinTheSideLimitButOfTooManyPixels",
        [] {
            return encoded(solid({kMaxSkinPictureSide, 65}), "png");
        },
        {}},
    {"Progressive4096Square",
        [] {
            return progressiveJpeg({4096, 4096}, 10);
        },
        {}},
    {"ScanBomb4096SquareOf20000Scans",
        [] {
            return progressiveJpeg({4096, 4096}, 20000);
        },
        {}},
    {"ButtonOfAsManyScansAsAllowed",
        [] {
            return progressiveJpeg({60, 23}, kMaxSkinJpegScans);
        },
        {60, 23}, kMaxSkinJpegScans},
    {"ButtonOfOneScanTooMany",
        [] {
            return progressiveJpeg({60, 23}, kMaxSkinJpegScans + 1);
        },
        {}, kMaxSkinJpegScans + 1},
    {"ButtonOf20000Scans",
        [] {
            return progressiveJpeg({60, 23}, 20000);
        },
        {}, 20000},
    {"FullSizeOfAsManyScansAsItsPixelsAllow",
        [] {
            return progressiveJpeg({512, 512}, kMaxSkinJpegScanPixels / (512 * 512));
        },
        {512, 512}, int(kMaxSkinJpegScanPixels / (512 * 512))},
    {"FullSizeOfOneScanTooMany",
        [] {
            return progressiveJpeg({512, 512}, kMaxSkinJpegScanPixels / (512 * 512) + 1);
        },
        {}, int(kMaxSkinJpegScanPixels / (512 * 512)) + 1},
    {"CommentsBeyondTheFileLimit",
        [] {
            // Comment segments before the frame, each of the largest length a segment can state.
            const QByteArray picture = encoded(solid({60, 23}), "jpeg");
            const QByteArray comment = QByteArray("\xff\xfe\xff\xff", 4) + QByteArray(65533, 'c');
            return picture.left(2) + comment.repeated(int(kMaxSkinFileBytes / comment.size()) + 1)
                + picture.mid(2);
        },
        {}},
    {"CommentsUpToTheFileLimit",
        [] {
            const QByteArray picture = encoded(solid({60, 23}), "jpeg");
            const QByteArray comment = QByteArray("\xff\xfe\xff\xff", 4) + QByteArray(65533, 'c');
            return picture.left(2) + comment.repeated(int(kMaxSkinFileBytes / comment.size()) - 1)
                + picture.mid(2);
        },
        {60, 23}},
    {"Garbage", [] { return QByteArray(300, 'x'); }, {}},
    {"Empty", [] { return QByteArray(); }, {}},
};

void PrintTo(const LoadCase &row, std::ostream *out)
{
    *out << row.name;
}

class SkinPictureTest : public ::testing::TestWithParam<LoadCase>
{ };

TEST_P(SkinPictureTest, LoadsOnlySanePictures)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("add_over.jpg"));
    const QByteArray content = GetParam().content();
    if (GetParam().scans > 0) {
        ASSERT_EQ(countJpegScans(content), GetParam().scans) << "the fixture holds other scans";
    }
    writeBytes(path, content);
    const std::optional<QPixmap> loaded = loadSkinPicture(path);
    if (GetParam().expected.isEmpty()) {
        EXPECT_FALSE(loaded.has_value());
    } else {
        ASSERT_TRUE(loaded.has_value());
        EXPECT_EQ(loaded->size(), GetParam().expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, SkinPictureTest, ::testing::ValuesIn(kLoadCases),
    [](const ::testing::TestParamInfo<LoadCase> &info) { return std::string(info.param.name); });

// A file cut short keeps its header's size; whatever part decodes is shown rather than nothing,
// and decoding it must not fail or run off the end.
TEST(SkinPictureTruncatedTest, TruncatedJpegLoadsAtItsHeaderSizeOrNotAtAll)
{
    QImage striped(64, 64, QImage::Format_RGB32);
    for (int y = 0; y < striped.height(); ++y) {
        for (int x = 0; x < striped.width(); ++x) {
            striped.setPixelColor(x, y, QColor((x * 37) % 256, (y * 53) % 256, (x * y) % 256));
        }
    }
    const QByteArray whole = encoded(striped, "jpeg");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cut.jpg"));
    for (const qsizetype keep : {whole.size() / 4, whole.size() / 2, whole.size() - 2}) {
        SCOPED_TRACE(keep);
        writeBytes(path, whole.left(keep));
        const std::optional<QPixmap> loaded = loadSkinPicture(path);
        if (loaded) {
            EXPECT_EQ(loaded->size(), QSize(64, 64));
        }
    }
}

// Found by the skin picture fuzz target: Qt's BMP reader stops at the end of a cut file and calls
// what it read the picture, the rows it never reached left as whatever the memory held before, so
// the same file loaded as different pixels each time. They are black, every time.
TEST(SkinPictureTruncatedTest, CutBitmapShowsItsMissingRowsBlack)
{
    const QByteArray whole = encoded(solid({64, 64}), "bmp");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cut.jpg"));
    writeBytes(path, whole.left(whole.size() / 4)); // rows are stored bottom up
    for (const QRgb before : {qRgb(250, 40, 40), qRgb(40, 250, 40)}) {
        SCOPED_TRACE(before);
        {
            // Memory of a picture's size, freed just before the load, for the load to come upon.
            QImage used(64, 64, QImage::Format_RGB32);
            used.fill(before);
        }
        const std::optional<QPixmap> loaded = loadSkinPicture(path);
        ASSERT_TRUE(loaded.has_value());
        const QImage image = loaded->toImage();
        EXPECT_EQ(image.pixel(10, 63), qRgb(10, 120, 200));
        EXPECT_EQ(image.pixel(10, 0), qRgb(0, 0, 0));
        EXPECT_EQ(image.pixel(63, 10), qRgb(0, 0, 0));
    }
}

TEST(SkinPictureResourceTest, LoadsNothingFromAMissingResource)
{
    EXPECT_FALSE(loadSkinPicture(QStringLiteral(":/art/no-such-picture.jpg")).has_value());
}

} // namespace
