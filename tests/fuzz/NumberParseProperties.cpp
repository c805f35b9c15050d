/*
 * Checks parseNumber, formatNumber and stepWholeNumber on one fuzz input against the rules as
 * written out again here. The bytes are decoded both as UTF-8 and as Latin-1, and for each text
 * parseNumber is compared with ruleReading before its value goes on to the stepping and formatting
 * checks. Eight bytes or more are also taken as a raw double, which goes to the formatting check
 * alone. Each check returns the first broken property in words, and that ends the run.
 */
#include "NumberParseProperties.h"

#include "NumberRules.h"

#include <QLocale>
#include <QRegularExpression>
#include <QString>
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>
#include <vector>

namespace {

constexpr double kLargest = std::numeric_limits<double>::max();
// Fifteen significant digits put a written number within half a unit of the fifteenth digit:
// 5e-15 of its size at most, plus half an ulp for reading it back.
constexpr double kFifteenDigits = 5.2e-15;

bool isSkipped(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

std::string shown(const QString &text)
{
    std::string out = "\"";
    for (const QChar c : text.left(80)) {
        const char16_t u = c.unicode();
        if (u >= 0x20 && u < 0x7f && u != '"' && u != '\\') {
            out += char(u);
        } else {
            char escaped[12];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", unsigned(u));
            out += escaped;
        }
    }
    if (text.size() > 80) {
        out += "...(" + std::to_string(text.size()) + " characters)";
    }
    return out + "\"";
}

// Seventeen significant digits tell any two different finite doubles apart, so a message never
// shows two unequal values alike.
std::string number(double value)
{
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.17g", value);
    return buffer;
}

// Made once and kept for the whole run; strtod_l with it takes the period as decimal point
// whatever locale the process has set.
locale_t cLocale()
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return c;
}

// What the rule says a text reads, written out again without the program's code: the text without
// its blanks, tabs and line feeds, up to the first character that is not ASCII; then &H or &O and
// their digits, or a decimal number, which the C library reads.
struct Reading
{
    double value = 0;
    // A hexadecimal or octal integer longer than a double's mantissa is only near the exact value.
    bool approximate = false;
};

Reading ruleReading(const QString &text)
{
    std::string chars;
    for (const QChar c : text) {
        if (isSkipped(c)) {
            continue;
        }
        if (c.unicode() > 0x7f) {
            break;
        }
        chars += char(c.unicode());
    }
    Reading reading;
    if (chars.size() >= 2 && chars[0] == '&') {
        // Setting bit 0x20 folds upper case to lower. A letter other than h or o leaves the radix
        // at 0, so the loop below does not run and the text reads as 0.
        const char kind = char(chars[1] | 0x20);
        const int radix = kind == 'h' ? 16 : kind == 'o' ? 8 : 0;
        long double value = 0;
        for (size_t i = 2; radix != 0 && i < chars.size(); ++i) {
            const char c = char(chars[i] | 0x20);
            // 99 is above either radix, so a character that is no digit ends the number, as does a
            // digit too large for it: &O78 reads 7.
            const int digit = isDigit(chars[i]) ? chars[i] - '0'
                : (c >= 'a' && c <= 'f')        ? c - 'a' + 10
                                                : 99;
            if (digit >= radix) {
                break;
            }
            value = value * radix + digit;
        }
        reading.value = value > kLargest ? kLargest : double(value);
        reading.approximate = value > 0x1p53;
        return reading;
    }
    size_t end = 0;
    if (end < chars.size() && (chars[end] == '+' || chars[end] == '-')) {
        ++end;
    }
    // Counts digits on both sides of the point, so that "5." and ".5" are numbers while "+." has
    // none and reads as 0.
    size_t digits = 0;
    while (end < chars.size() && isDigit(chars[end])) {
        ++end;
        ++digits;
    }
    if (end < chars.size() && chars[end] == '.') {
        ++end;
        while (end < chars.size() && isDigit(chars[end])) {
            ++end;
            ++digits;
        }
    }
    if (digits == 0) {
        return reading;
    }
    if (end < chars.size() && (chars[end] == 'e' || chars[end] == 'E')) {
        size_t exponent = end + 1;
        if (exponent < chars.size() && (chars[exponent] == '+' || chars[exponent] == '-')) {
            ++exponent;
        }
        // The exponent belongs to the number only if a digit follows: "1e+" reads as 1.
        if (exponent < chars.size() && isDigit(chars[exponent])) {
            while (exponent < chars.size() && isDigit(chars[exponent])) {
                ++exponent;
            }
            end = exponent;
        }
    }
    // Only the scanned prefix reaches the C library, which would otherwise also read forms the
    // rule does not have, such as "0x10" or "inf"; here "0x10" gives 0.
    const std::string prefix = chars.substr(0, end);
    const double value = strtod_l(prefix.c_str(), nullptr, cLocale());
    reading.value = std::isinf(value) ? std::copysign(kLargest, value) : value;
    return reading;
}

// Compares bits rather than values, so that 0 and -0 count as different.
bool readsTheSame(double a, double b)
{
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

const std::vector<QLocale> &locales()
{
    static const std::vector<QLocale> all = [] {
        std::vector<QLocale> list {QLocale::c()};
        for (const char *name :
            {"en_US", "de_DE", "fr_FR", "ru_RU", "ar_EG", "fa_IR", "hi_IN", "de_CH", "pt_BR"}) {
            list.emplace_back(QString::fromLatin1(name));
        }
        return list;
    }();
    return all;
}

std::optional<std::string> checkFormat(double x)
{
    // A raw double from the input may be NaN or infinite; the checks below hold for finite values
    // only.
    if (!std::isfinite(x)) {
        return std::nullopt;
    }
    const QString written = formatNumber(x, QLocale::c());
    static const QRegularExpression general(
        QStringLiteral("^-?([0-9]+)(\\.([0-9]+))?(E[-+][0-9]+)?$"));
    const QRegularExpressionMatch parts = general.match(written);
    if (!parts.hasMatch()) {
        return "formatNumber(" + number(x) + ") wrote " + shown(written)
            + ", not a number in the general format";
    }
    // Joins the digits around the point and strips the zeros at both ends, which are not
    // significant: 0.0012 gives "00012", then "12". Zero itself leaves nothing.
    QString mantissa = parts.captured(1) + parts.captured(3);
    while (mantissa.startsWith(QLatin1Char('0'))) {
        mantissa.remove(0, 1);
    }
    while (mantissa.endsWith(QLatin1Char('0'))) {
        mantissa.chop(1);
    }
    if (mantissa.size() > 15) {
        return "formatNumber(" + number(x) + ") wrote " + shown(written) + ", more than 15 digits";
    }
    const double back = parseNumber(written);
    // Written as a negation so that a NaN read back fails too. For x = 0 the tolerance is 0, so
    // only a zero passes.
    if (!(std::abs(back - x) <= kFifteenDigits * std::abs(x))) {
        return "formatNumber(" + number(x) + ") wrote " + shown(written) + ", which reads back as "
            + number(back);
    }
    for (const QLocale &locale : locales()) {
        const QString local = formatNumber(x, locale);
        QString expected = written;
        expected.replace(QLatin1Char('.'), locale.decimalPoint());
        if (local != expected) {
            return "formatNumber(" + number(x) + ") in " + locale.name().toStdString() + " wrote "
                + shown(local) + ", not " + shown(expected);
        }
        // Only the period is a decimal point: any other separator ends the number.
        const qsizetype point = written.indexOf(QLatin1Char('.'));
        // In a locale with a decimal comma, 1.5 is written "1,5" and must read back as 1, the part
        // before the separator; an exponent after it is lost as well.
        const double wanted = locale.decimalPoint() == QStringLiteral(".") || point < 0
            ? back
            : parseNumber(written.left(point));
        const double read = parseNumber(local);
        if (!readsTheSame(read, wanted)) {
            return "formatNumber(" + number(x) + ") in " + locale.name().toStdString() + " wrote "
                + shown(local) + ", which reads back as " + number(read) + ", not "
                + number(wanted);
        }
    }
    return std::nullopt;
}

std::optional<std::string> checkSteps(const QString &text, double value)
{
    static const QRegularExpression whole(QStringLiteral("^(0|[1-9][0-9]{0,2})$"));
    for (const int delta : {+1, -1}) {
        const QString stepped = stepWholeNumber(text, delta);
        // Under the default rounding mode halves go to the even neighbour: 2.5 becomes 2 and steps
        // up to 3, while 3.5 becomes 4 and steps up to 5. The clamp comes after the step, so 999
        // stays 999 going up and -5 gives 0 either way.
        const double rounded = std::isnan(value) ? 0 : std::nearbyint(value);
        const double wanted = std::clamp(rounded + delta, 0.0, 999.0);
        if (!whole.match(stepped).hasMatch() || stepped != QString::number(wanted)) {
            return "stepWholeNumber(" + shown(text) + ", " + std::to_string(delta) + ") wrote "
                + shown(stepped) + ", not " + number(wanted);
        }
    }
    return std::nullopt;
}

std::optional<std::string> checkText(const QString &text, std::uint64_t salt)
{
    const double value = parseNumber(text);
    if (!std::isfinite(value)) {
        return "parseNumber(" + shown(text) + ") is " + number(value)
            + ", not a finite number (the largest double at most)";
    }
    const Reading rule = ruleReading(text);
    // A result too small for a normal double may be read as 0 instead of the subnormal value
    // strtod_l gives.
    const bool underflow = std::abs(rule.value) < std::numeric_limits<double>::min() && value == 0;
    // Long &H and &O integers are built up digit by digit, and each step may round, so beyond 2^53
    // a relative difference of 1e-13 is allowed.
    const bool near
        = rule.approximate && std::abs(value - rule.value) <= 1e-13 * std::abs(rule.value);
    if (!(value == rule.value || underflow || near)) {
        return "parseNumber(" + shown(text) + ") is " + number(value) + ", the rule reads "
            + number(rule.value);
    }

    // Blanks, tabs and line feeds are skipped wherever they stand.
    const QString skipped = QStringLiteral(" \t\n");
    if (!readsTheSame(parseNumber(skipped + text), value)) {
        return "parseNumber(" + shown(skipped + text) + ") differs from parseNumber(" + shown(text)
            + ")";
    }
    QString spread;
    // The generator works by shifts and exclusive ors and would stay at 0 for ever if it started
    // there, hence the low bit. About one character in four gets a blank, tab or line feed before
    // it, so "12" may become "1 2" and must still read as 12.
    std::uint64_t bits = salt | 1;
    for (const QChar c : text) {
        bits ^= bits << 13;
        bits ^= bits >> 7;
        bits ^= bits << 17;
        if ((bits & 3) == 0) {
            spread += skipped[int((bits >> 2) % 3)];
        }
        spread += c;
    }
    if (!readsTheSame(parseNumber(spread), value)) {
        return "parseNumber(" + shown(spread) + ") differs from parseNumber(" + shown(text) + ")";
    }

    if (auto broken = checkSteps(text, value)) {
        return broken;
    }
    return checkFormat(value);
}

} // namespace

std::optional<std::string> brokenNumberProperty(std::string_view input)
{
    const QByteArray bytes(input.data(), qsizetype(input.size()));
    // The salt depends on the input bytes alone, so a kept input puts the blanks in the same
    // places when it is run again.
    std::uint64_t salt = 0xcbf29ce484222325u;
    for (const char c : input) {
        salt = (salt ^ std::uint8_t(c)) * 0x100000001b3u;
    }
    // Bytes that are not valid UTF-8 decode to replacement characters, while Latin-1 turns each
    // byte into one character, so the two texts differ only when the input goes beyond ASCII.
    for (const QString &text : {QString::fromUtf8(bytes), QString::fromLatin1(bytes)}) {
        if (auto broken = checkText(text, salt)) {
            return broken;
        }
    }
    // Raw bytes reach doubles that text seldom spells, such as subnormals. Copying them avoids
    // reading a double from an address that may not be aligned for one; bytes after the first
    // eight play no part here.
    if (input.size() >= sizeof(double)) {
        double x = 0;
        std::memcpy(&x, input.data(), sizeof x);
        return checkFormat(x);
    }
    return std::nullopt;
}
