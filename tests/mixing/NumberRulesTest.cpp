/*
 * Pins down how typed text becomes a number and how numbers become text, using tables of inputs
 * with their expected results. Each loop names its row through SCOPED_TRACE, so a failure shows
 * which input broke. The groups build on each other: parsing, formatting in a locale, choosing
 * that locale from the environment, rounding to 32 bits, and stepping a typed whole number. Apart
 * from the environment variables one test overwrites, the cases share no state.
 */
#include "NumberRules.h"

#include <gtest/gtest.h>
#include <limits>

namespace {

struct ParseCase
{
    const char *text;
    double expected;
};

// Blanks, tabs and newlines are skipped even between digits, so "1 2" reads 12, while a carriage
// return ends the reading. Reading stops at the first character that cannot continue the number:
// "12,5" gives 12, "4E+" gives 4 and "&O18" gives 1, since 8 is no octal digit. Text without a
// leading number gives 0.
constexpr ParseCase kParseCases[] = {
    {"25", 25},
    {"", 0},
    {"abc", 0},
    {"12,5", 12},
    {"12.5", 12.5},
    {"25 x", 25},
    {"1 2", 12},
    {" \t\n 3\t4 ", 34},
    {"-7", -7},
    {"+7", 7},
    {"- 7", -7},
    {".5", 0.5},
    {"-.5", -0.5},
    {".", 0},
    {"-", 0},
    {"1.2.3", 1.2},
    {"1E2", 100},
    {"1e2", 100},
    {"2.5E-1", 0.25},
    {"3E+1x", 30},
    {"4E", 4},
    {"4E+", 4},
    {"5x1", 5},
    {"&H1F", 31},
    {"&hff", 255},
    {"&O17", 15},
    {"&o19", 1},
    {"&O18", 1},
    {"&H", 0},
    {"&Q12", 0},
    {"&", 0},
    {"0.5", 0.5},
    {"\r25", 0},
    {"1E-400", 0},
    {"٣", 0},
};

TEST(NumberParse, ReadsTheLeadingNumberOfATyping)
{
    for (const ParseCase &c : kParseCases) {
        SCOPED_TRACE(c.text);
        // Decoded as UTF-8 because one row holds a non-ASCII digit, which must arrive as a single
        // character and still not count as a digit.
        EXPECT_DOUBLE_EQ(parseNumber(QString::fromUtf8(c.text)), c.expected);
    }
}

TEST(NumberParse, NumbersBeyondDoubleSaturateInsteadOfFailing)
{
    EXPECT_EQ(parseNumber(QStringLiteral("1E400")), std::numeric_limits<double>::max());
    EXPECT_EQ(parseNumber(QStringLiteral("-1E400")), -std::numeric_limits<double>::max());
    // 400 nines exceed the largest double, about 1.8e308, without any exponent being written.
    EXPECT_EQ(parseNumber(QString(400, QLatin1Char('9'))), std::numeric_limits<double>::max());
    EXPECT_EQ(parseNumber(QStringLiteral("0.") + QString(400, QLatin1Char('0')) + "1"), 0.0);
}

struct FormatCase
{
    double value;
    const char *locale;
    const char *expected;
};

// Fifteen significant digits are kept, not fifteen decimals: 100/3 has two digits before the point
// and thirteen after it.
constexpr FormatCase kFormatCases[] = {
    {112.5, "C", "112.5"},
    {112.5, "de_DE", "112,5"},
    {15, "C", "15"},
    {15, "de_DE", "15"},
    {1234567.25, "en_US", "1234567.25"},
    {1234567.25, "de_DE", "1234567,25"},
    {1.0 / 3.0, "C", "0.333333333333333"},
    {100.0 / 3.0, "C", "33.3333333333333"},
    {0.25, "fr_FR", "0,25"},
};

TEST(NumberFormat, GeneralFormatWithTheLocalesSeparatorAndNoGrouping)
{
    for (const FormatCase &c : kFormatCases) {
        SCOPED_TRACE(c.locale);
        EXPECT_EQ(formatNumber(c.value, QLocale(QString::fromLatin1(c.locale))),
            QString::fromLatin1(c.expected));
    }
}

TEST(NumberFormat, ACommaWrittenReadsBackAsTheWholePart)
{
    const QString written = formatNumber(225.0 / 2, QLocale(QStringLiteral("de_DE")));
    EXPECT_EQ(written, QStringLiteral("112,5"));
    // Parsing knows only the point, so the half is lost after a comma; text written in the C
    // locale keeps it.
    EXPECT_EQ(parseNumber(written), 112);
    EXPECT_EQ(parseNumber(formatNumber(225.0 / 2, QLocale::c())), 112.5);
}

TEST(NumberFormat, LocaleComesFromTheFirstVariableSet)
{
    struct Case
    {
        const char *lcAll, *lcNumeric, *lang;
        QChar decimalPoint;
    };
    // An empty variable counts as not set and passes the choice on, but "C" is a real choice and
    // beats the de_DE after it.
    const Case cases[] = {
        {"de_DE.UTF-8", "en_US.UTF-8", "en_US.UTF-8", QLatin1Char(',')},
        {"", "de_DE.UTF-8@euro", "en_US.UTF-8", QLatin1Char(',')},
        {"", "", "de_DE", QLatin1Char(',')},
        {"", "", "en_US.UTF-8", QLatin1Char('.')},
        {"C", "de_DE", "de_DE", QLatin1Char('.')},
        {"", "", "", QLatin1Char('.')},
    };
    // Read before the loop, because qputenv changes the variables for the whole process.
    const QByteArray saved[] = {qgetenv("LC_ALL"), qgetenv("LC_NUMERIC"), qgetenv("LANG")};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.lcAll) + "|" + c.lcNumeric + "|" + c.lang);
        qputenv("LC_ALL", c.lcAll);
        qputenv("LC_NUMERIC", c.lcNumeric);
        qputenv("LANG", c.lang);
        EXPECT_EQ(numericLocaleFromEnvironment().decimalPoint(), QString(c.decimalPoint));
    }
    qputenv("LC_ALL", saved[0]);
    qputenv("LC_NUMERIC", saved[1]);
    qputenv("LANG", saved[2]);
}

TEST(Rounding, HalvesGoToTheEvenNeighbourAndLargeSumsSaturate)
{
    struct Case
    {
        double value;
        qint32 expected;
    };
    // A tie goes to the even side, so 2.5 gives 2 and 3.5 gives 4. Values beyond qint32,
    // infinities included, stop at its limits, and NaN gives 0.
    constexpr Case cases[] = {
        {2.5, 2},
        {3.5, 4},
        {36.5, 36},
        {-2.5, -2},
        {42.2, 42},
        {-2.2, -2},
        {6.8, 7},
        {0.5, 0},
        {1.5, 2},
        {1e300, std::numeric_limits<qint32>::max()},
        {-1e300, std::numeric_limits<qint32>::min()},
        {std::numeric_limits<double>::infinity(), std::numeric_limits<qint32>::max()},
        {-std::numeric_limits<double>::infinity(), std::numeric_limits<qint32>::min()},
        {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(roundHalfEven(c.value), c.expected);
    }
}

TEST(LengthArrows, StepTheWholeNumberWithin0To999)
{
    struct Case
    {
        const char *text;
        int delta;
        const char *expected;
    };
    // The fraction is dropped, not carried: "12.5" up one is 13, where rounding 13.5 to even would
    // give 14. The limits apply after the step, so "-40" becomes -39 and then 0.
    constexpr Case cases[] = {
        {"25", +1, "26"},
        {"25", -1, "24"},
        {"0", -1, "0"},
        {"999", +1, "999"},
        {"abc", +1, "1"},
        {"12.5", +1, "13"},
        {"112,5", -1, "111"},
        {"-40", +1, "0"},
        {"1E9", +1, "999"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(
            stepWholeNumber(QString::fromLatin1(c.text), c.delta), QString::fromLatin1(c.expected));
    }
}

} // namespace
