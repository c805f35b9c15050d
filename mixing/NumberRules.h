#pragma once

#include <QLocale>
#include <QString>
#include <QtGlobal>

// Reads the leading number of a text typed by the user. Blanks, tabs and line feeds are skipped
// wherever they stand; then an optional sign, digits with at most one period as the decimal
// point (whatever the locale) and an optional exponent (E, optional sign, digits), up to the first
// other character. A leading &H or &O reads a hexadecimal or octal integer. A text that does not
// begin with a number reads as 0.
double parseNumber(const QString &text);

// Writes a number in the general format of `locale`: up to 15 significant digits, no digit
// grouping, the locale's decimal separator.
QString formatNumber(double value, const QLocale &locale);

// The locale for numbers, from LC_ALL, LC_NUMERIC or LANG, the first one set.
QLocale numericLocaleFromEnvironment();

// Rounds to the nearest integer, a half going to the even neighbour, saturated to the 32-bit
// range; NaN gives 0.
qint32 roundHalfEven(double value);

// The length box's arrows: the number the text reads, as a whole number, moved by `delta` and
// held within 0..999.
QString stepWholeNumber(const QString &text, int delta);
