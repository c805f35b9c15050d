#include "NumberParseProperties.h"
#include "NumberRules.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <limits>

namespace {

// The fuzz corpus holds the inputs that reached new code and those that once broke a property;
// every build checks them, with or without a fuzzer.
TEST(NumberParseProperties, HoldForEveryInputOfTheFuzzCorpus)
{
    const QDir corpus(QStringLiteral(VELODECK_NUMBER_PARSE_CORPUS));
    const QStringList names = corpus.entryList(QDir::Files, QDir::Name);
    ASSERT_FALSE(names.isEmpty()) << "no corpus in " << corpus.path().toStdString();
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        QFile file(corpus.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        const auto broken = brokenNumberProperty({bytes.constData(), size_t(bytes.size())});
        EXPECT_FALSE(broken) << *broken;
    }
}

// Found by the fuzzer: the decimal reading holds a number beyond a double at the largest one of
// its sign, but a long enough &H or &O text read as infinity.
TEST(NumberParseFound, HexAndOctalBeyondADoubleReadAsTheLargestDouble)
{
    constexpr double kLargest = std::numeric_limits<double>::max();
    EXPECT_EQ(parseNumber(QStringLiteral("&H") + QString(300, QLatin1Char('F'))), kLargest);
    EXPECT_EQ(parseNumber(QStringLiteral("&O") + QString(400, QLatin1Char('7'))), kLargest);
    // Still exact below the top.
    EXPECT_EQ(parseNumber(QStringLiteral("&H") + QString(13, QLatin1Char('F'))), 0x1p52 - 1);
}

// Found by the fuzzer: a number too large or too small for a double is told apart by its power of
// ten, but an exponent too long for a double itself was taken as 0, so a tiny number read as the
// largest double and a huge one as 0.
TEST(NumberParseFound, ExponentsBeyondADoubleKeepTheirSign)
{
    constexpr double kLargest = std::numeric_limits<double>::max();
    EXPECT_EQ(parseNumber(QStringLiteral("1e-") + QString(400, QLatin1Char('9'))), 0.0);
    EXPECT_EQ(parseNumber(QStringLiteral("0.000001e") + QString(360, QLatin1Char('9'))), kLargest);
    EXPECT_EQ(parseNumber(QStringLiteral("-0.5e") + QString(330, QLatin1Char('1'))), -kLargest);
}

} // namespace
