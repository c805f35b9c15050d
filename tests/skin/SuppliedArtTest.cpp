// The pictures shipped with the program: the built-in art the window is laid out around, and
// the skin that is copied beside the executable.
#include "ProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QSet>
#include <QXmlStreamReader>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

// Both folders are compiled in as string literals, so the tests read the same directories whatever
// the working directory is.
const QDir kArt(QStringLiteral(VELODECK_ART_DIR));
const QDir kSkinSource(QStringLiteral(VELODECK_SKIN_SOURCE_DIR));

struct ButtonArt
{
    // File name without its ending; the tests build the rest, so "add" stands for add.jpg in the
    // art folder and for add_over.jpg and add_out.jpg in the skin.
    const char *stem;
    QSize size;
};

// The buttons stand edge to edge in one row, so each picture has exactly its place's size.
constexpr ButtonArt kButtons[] {
    {"add", {52, 23}},
    {"rem", {52, 23}},
    {"clr", {53, 23}},
    {"rev", {58, 23}},
    {"stop", {38, 23}},
    {"play", {35, 23}},
    {"ff", {46, 23}},
};

// A file that can't be opened gives the same empty array as an empty file, so a caller comparing
// two results must also check that one isn't empty.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

enum class JpegFrame { None, Baseline, Progressive, Other };

// Walks the marker segments up to the first frame header, which tells how the picture is coded.
JpegFrame jpegFrame(const QByteArray &bytes)
{
    if (!bytes.startsWith(QByteArray("\xff\xd8", 2))) {
        return JpegFrame::None;
    }
    // The start-of-image marker has no length field, so the first segment begins right behind its
    // two bytes.
    qsizetype at = 2;
    // Four bytes must be left because the marker and the length behind it are both read below. A
    // cut-off file, or a segment that doesn't begin with FF, ends the walk with None.
    while (at + 4 <= bytes.size() && uchar(bytes[at]) == 0xff) {
        const uchar marker = uchar(bytes[at + 1]);
        if (marker == 0xc0) {
            return JpegFrame::Baseline;
        }
        if (marker == 0xc2) {
            return JpegFrame::Progressive;
        }
        // C4, C8 and CC lie in the range of the frame headers but aren't any: the first and last
        // introduce coding tables and C8 is reserved. They are stepped over like other segments.
        if (marker >= 0xc1 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8
            && marker != 0xcc) {
            return JpegFrame::Other;
        }
        // The big-endian length counts its own two bytes but not the marker's, hence the extra 2:
        // a segment at 2 with length bytes 00 10 leads to 2 + 2 + 16 = 20.
        at += 2 + (uchar(bytes[at + 2]) << 8 | uchar(bytes[at + 3]));
    }
    return JpegFrame::None;
}

// The decoder is chosen by the bytes, not by the file's ending. A failed read stays a null image
// of size 0 x 0, which the callers' size checks turn into a failure.
QImage picture(const QString &path)
{
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    return reader.read().convertToFormat(QImage::Format_RGB32);
}

// Mean difference per colour channel, from 0 to 255: pictures that differ by 30 in red alone give
// 10. Both must have the same size and not be empty, since b is read at a's coordinates and the
// sum is divided by the area.
double meanDifference(const QImage &a, const QImage &b)
{
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y);
            const QColor q = b.pixelColor(x, y);
            sum += std::abs(p.red() - q.red()) + std::abs(p.green() - q.green())
                + std::abs(p.blue() - q.blue());
        }
    }
    return sum / (3.0 * a.width() * a.height());
}

TEST(SuppliedArtTest, BuiltInButtonPicturesAreBaselineJpegsOfTheirPlacesSize)
{
    for (const ButtonArt &button : kButtons) {
        const QString path = kArt.filePath(QString::fromLatin1(button.stem) + ".jpg");
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(jpegFrame(contents(path)), JpegFrame::Baseline);
        EXPECT_EQ(picture(path).size(), button.size);
    }
}

TEST(SuppliedArtTest, SkinHasAPressedAndAReleasedPictureForEachButtonTellingThemApart)
{
    for (const ButtonArt &button : kButtons) {
        const QString stem = QString::fromLatin1(button.stem);
        SCOPED_TRACE(button.stem);
        const QString pressedPath = kSkinSource.filePath(stem + "_over.jpg");
        const QString releasedPath = kSkinSource.filePath(stem + "_out.jpg");
        EXPECT_EQ(jpegFrame(contents(pressedPath)), JpegFrame::Baseline);
        EXPECT_EQ(jpegFrame(contents(releasedPath)), JpegFrame::Baseline);
        const QImage pressed = picture(pressedPath);
        const QImage released = picture(releasedPath);
        // These two end the test instead of carrying on, because meanDifference() relies on equal
        // sizes.
        ASSERT_EQ(pressed.size(), button.size);
        ASSERT_EQ(released.size(), button.size);
        // The mean runs over the whole picture, so if just half of it changes, that half must
        // differ by more than 20 levels per channel.
        EXPECT_GT(meanDifference(pressed, released), 10.0);
    }
}

TEST(SuppliedArtTest, SkinIsCopiedBesideTheExecutableUnchanged)
{
    const QDir besideProgram(skinFolder());
    for (const ButtonArt &button : kButtons) {
        for (const char *look : {"_over.jpg", "_out.jpg"}) {
            const QString name = QString::fromLatin1(button.stem) + QString::fromLatin1(look);
            SCOPED_TRACE(name.toStdString());
            const QByteArray copied = contents(besideProgram.filePath(name));
            // Without this, a picture missing from both folders would compare as two empty arrays
            // and pass.
            EXPECT_FALSE(copied.isEmpty());
            EXPECT_EQ(copied, contents(kSkinSource.filePath(name)));
        }
    }
}

TEST(SuppliedArtTest, BackgroundIsAProgressiveJpegFillingTheWindowInTheLabelsBlue)
{
    const QString path = kArt.filePath(QStringLiteral("background.jpg"));
    EXPECT_EQ(jpegFrame(contents(path)), JpegFrame::Progressive);
    const QImage background = picture(path);
    ASSERT_EQ(background.size(), QSize(350, 250));

    // The "Speed" label is filled with #003399 and stands on the panel: the two must match.
    const QRect label(240, 48, 49, 17);
    // QRect's right() and bottom() are the last column and row inside it, so the loops include
    // them: x runs from 240 to 288 and y from 48 to 64.
    for (int y = label.top(); y <= label.bottom(); ++y) {
        for (int x = label.left(); x <= label.right(); ++x) {
            const QColor c = background.pixelColor(x, y);
            // The three channels share one allowance of 9, for instance 3 in each or 9 in a single
            // one. The first pixel beyond it ends the test and prints its position.
            ASSERT_LE(
                std::abs(c.red() - 0x00) + std::abs(c.green() - 0x33) + std::abs(c.blue() - 0x99),
                9)
                << x << "," << y;
        }
    }
}

TEST(SuppliedArtTest, TitleStripIsABaselineJpegOfItsSize)
{
    const QString path = kArt.filePath(QStringLiteral("title.jpg"));
    EXPECT_EQ(jpegFrame(contents(path)), JpegFrame::Baseline);
    EXPECT_EQ(picture(path).size(), QSize(220, 23));
}

TEST(SuppliedArtTest, IconsAreSixteenColourPictures)
{
    for (const int side : {32, 16}) {
        SCOPED_TRACE(side);
        // Loaded directly, since picture() would convert to RGB32 and lose the palette checked
        // below.
        const QImage icon(kArt.filePath(QStringLiteral("icon%1.png").arg(side)));
        EXPECT_EQ(icon.size(), QSize(side, side));
        EXPECT_EQ(icon.format(), QImage::Format_Indexed8);
        // An image without a palette reports 0 colours, so this bound has meaning only together
        // with the format check above.
        EXPECT_LE(icon.colorCount(), 16);
    }
}

TEST(SuppliedArtTest, ResourceListNamesEveryBuiltInPictureUnderArt)
{
    QFile file(kArt.filePath(QStringLiteral("art.qrc")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    QString prefix;
    QSet<QString> listed;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) {
            continue;
        }
        if (xml.name() == QLatin1String("qresource")) {
            prefix = xml.attributes().value(QLatin1String("prefix")).toString();
        } else if (xml.name() == QLatin1String("file")) {
            // Reads on to the closing tag, so the loop resumes behind this element.
            listed.insert(xml.readElementText());
        }
    }
    // A parse error also makes atEnd() true, so a malformed list would otherwise look like a short
    // one.
    ASSERT_FALSE(xml.hasError()) << qPrintable(xml.errorString());
    EXPECT_EQ(prefix, "/art");

    QSet<QString> expected {"background.jpg", "title.jpg", "icon32.png", "icon16.png"};
    for (const ButtonArt &button : kButtons) {
        expected.insert(QString::fromLatin1(button.stem) + ".jpg");
    }
    // Set equality fails both for a picture left out of the list and for an extra one.
    EXPECT_EQ(listed, expected);
    for (const QString &name : expected) {
        EXPECT_TRUE(QFile::exists(kArt.filePath(name))) << qPrintable(name);
    }
}

} // namespace
