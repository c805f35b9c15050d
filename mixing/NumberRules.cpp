#include "NumberRules.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace {

bool isSkipped(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The text without the characters the rule skips, kept only as far as it can still be part of a
// number: anything that is not ASCII ends it.
std::string numberCharacters(const QString &text)
{
    std::string chars;
    for (const QChar c : text) {
        if (isSkipped(c)) {
            continue;
        }
        if (c.unicode() > 0x7f) {
            break;
        }
        chars.push_back(c.toLatin1());
    }
    return chars;
}

double parseRadixInteger(const std::string &chars, size_t start, int radix)
{
    double value = 0;
    for (size_t i = start; i < chars.size(); ++i) {
        const char c = chars[i];
        int digit = -1;
        if (isDigit(c)) {
            digit = c - '0';
        } else if (radix == 16 && c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (radix == 16 && c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        }
        if (digit < 0 || digit >= radix) {
            break;
        }
        value = value * radix + digit;
    }
    // Hundreds of digits overflow a double; they read as the largest one, as decimals do.
    return std::min(value, std::numeric_limits<double>::max());
}

// The length of the decimal number at the start of `chars`: sign, digits with one period,
// exponent. 0 when there is no digit.
size_t decimalLength(const std::string &chars)
{
    size_t i = 0;
    if (i < chars.size() && (chars[i] == '+' || chars[i] == '-')) {
        ++i;
    }
    bool anyDigit = false;
    bool seenPoint = false;
    for (; i < chars.size(); ++i) {
        if (isDigit(chars[i])) {
            anyDigit = true;
        } else if (chars[i] == '.' && !seenPoint) {
            seenPoint = true;
        } else {
            break;
        }
    }
    if (!anyDigit) {
        return 0;
    }
    if (i < chars.size() && (chars[i] == 'E' || chars[i] == 'e')) {
        size_t j = i + 1;
        if (j < chars.size() && (chars[j] == '+' || chars[j] == '-')) {
            ++j;
        }
        if (j < chars.size() && isDigit(chars[j])) {
            while (j < chars.size() && isDigit(chars[j])) {
                ++j;
            }
            i = j;
        }
    }
    return i;
}

// Roughly the power of ten of a decimal number too large or too small for a double: only its sign
// matters, to tell the one from the other.
double decimalMagnitude(const std::string &chars, size_t start, size_t end)
{
    double power = 0;
    bool seenPoint = false;
    bool seenNonZero = false;
    size_t i = start;
    for (; i < end && (isDigit(chars[i]) || chars[i] == '.'); ++i) {
        if (chars[i] == '.') {
            seenPoint = true;
        } else if (chars[i] != '0' || seenNonZero) {
            if (!seenNonZero && seenPoint) {
                break;
            }
            seenNonZero = true;
            if (!seenPoint) {
                ++power;
            }
        } else if (seenPoint) {
            --power;
        }
    }
    const size_t e = chars.find_first_of("Ee", start);
    if (e != std::string::npos && e < end) {
        const char *first = chars.data() + e + 1 + (chars[e + 1] == '+');
        double exponent = 0;
        if (std::from_chars(first, chars.data() + end, exponent).ec
            == std::errc::result_out_of_range) {
            // An exponent of hundreds of digits still has a sign, which decides.
            exponent = *first == '-' ? -std::numeric_limits<double>::infinity()
                                     : std::numeric_limits<double>::infinity();
        }
        power += exponent;
    }
    return power;
}

} // namespace

double parseNumber(const QString &text)
{
    const std::string chars = numberCharacters(text);
    if (chars.size() >= 2 && chars[0] == '&') {
        const char radix = chars[1];
        if (radix == 'H' || radix == 'h') {
            return parseRadixInteger(chars, 2, 16);
        }
        if (radix == 'O' || radix == 'o') {
            return parseRadixInteger(chars, 2, 8);
        }
        return 0;
    }
    const size_t length = decimalLength(chars);
    if (length == 0) {
        return 0;
    }
    // from_chars takes no leading '+' and reads "." as the only decimal point, whatever the locale.
    size_t start = chars[0] == '+' ? 1 : 0;
    double value = 0;
    const auto result = std::from_chars(chars.data() + start, chars.data() + length, value);
    if (result.ec == std::errc::result_out_of_range) {
        // Too large reads as the largest number of its sign, too small as 0.
        const bool negative = chars[start] == '-';
        const double magnitude = decimalMagnitude(chars, negative ? start + 1 : start, length);
        const double limit = magnitude > 0 ? std::numeric_limits<double>::max() : 0.0;
        return negative ? -limit : limit;
    }
    return value;
}

QString formatNumber(double value, const QLocale &locale)
{
    // Digits stay ASCII so that the text reads back; only the separator follows the locale.
    QString text = QLocale::c().toString(value, 'G', 15);
    text.replace(QLatin1Char('.'), locale.decimalPoint());
    return text;
}

QLocale numericLocaleFromEnvironment()
{
    for (const char *variable : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
        const QByteArray name = qgetenv(variable);
        if (!name.isEmpty()) {
            // "de_DE.UTF-8@euro" names the locale de_DE.
            QByteArray bare = name;
            for (const char end : {'.', '@'}) {
                if (const qsizetype at = bare.indexOf(end); at >= 0) {
                    bare.truncate(at);
                }
            }
            if (bare == "C" || bare == "POSIX") {
                return QLocale::c();
            }
            return QLocale(QString::fromLatin1(bare));
        }
    }
    return QLocale::c();
}

qint32 roundHalfEven(double value)
{
    if (std::isnan(value)) {
        return 0;
    }
    constexpr double kMin = std::numeric_limits<qint32>::min();
    constexpr double kMax = std::numeric_limits<qint32>::max();
    // nearbyint rounds a half to the even neighbour in the default rounding mode.
    const double rounded = std::nearbyint(value);
    if (rounded <= kMin) {
        return std::numeric_limits<qint32>::min();
    }
    if (rounded >= kMax) {
        return std::numeric_limits<qint32>::max();
    }
    return static_cast<qint32>(rounded);
}

QString stepWholeNumber(const QString &text, int delta)
{
    constexpr qint32 kLowest = 0;
    constexpr qint32 kHighest = 999;
    const qint64 stepped = qint64(roundHalfEven(parseNumber(text))) + delta;
    return QString::number(std::clamp<qint64>(stepped, kLowest, kHighest));
}
