/*
 * Reads a boolean, an integer or a floating-point number from the start of a text. Each reader
 * skips white space with the shared helper, then walks on by index with a bounds check before
 * every character, so an empty text ends as false or 0. No reader reports failure: a caller cannot
 * tell "0" from a text without a number.
 */
#include "platform/core/TextValue.h"

#include <QByteArray>

#include <charconv>
#include <cmath>
#include <limits>

namespace {
qsizetype skipSpace(QStringView text, qsizetype i)
{
    while (i < text.size() && text[i].isSpace())
        ++i;
    return i;
}

// Takes ASCII digits only; digits of other scripts would break the subtraction of u'0' and the
// cast to char.
bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}
} // namespace

bool TextValue::boolValue(QStringView text)
{
    qsizetype i = skipSpace(text, 0);
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
        ++i;
    // "007" is true by its 7, while "000" runs out of text and "0.5" stops at the point, so both
    // are false.
    while (i < text.size() && text[i] == QLatin1Char('0'))
        ++i;
    if (i >= text.size())
        return false;
    const char16_t c = text[i].unicode();
    return c == u'Y' || c == u'y' || c == u'T' || c == u't' || (c >= u'1' && c <= u'9');
}

qint64 TextValue::integerValue(QStringView text)
{
    qsizetype i = skipSpace(text, 0);
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    // Accumulate towards the negative side, which holds one more value.
    qint64 value = 0;
    constexpr qint64 lowest = std::numeric_limits<qint64>::min();
    bool saturated = false;
    for (; i < text.size() && isDigit(text[i]); ++i) {
        const int digit = text[i].unicode() - u'0';
        // Tested before multiplying, as signed overflow is undefined. With value at
        // -922337203685477580, a next digit 8 still fits and gives exactly the lowest value, while
        // a 9 moves the bound to -922337203685477579 and saturates.
        if (saturated || value < (lowest + digit) / 10) {
            saturated = true;
            continue;
        }
        value = value * 10 - digit;
    }
    if (saturated)
        return negative ? lowest : std::numeric_limits<qint64>::max();
    if (negative)
        return value;
    // The lowest value has no positive counterpart, so 9223372036854775808 without a minus sign
    // gives 9223372036854775807.
    return value == lowest ? std::numeric_limits<qint64>::max() : -value;
}

double TextValue::doubleValue(QStringView text)
{
    qsizetype i = skipSpace(text, 0);
    // Collects just the characters of the number, since from_chars accepts neither white space nor
    // a leading plus sign.
    QByteArray number;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        if (text[i] == QLatin1Char('-'))
            number.append('-');
        ++i;
    }
    bool digits = false;
    for (; i < text.size() && isDigit(text[i]); ++i) {
        number.append(char(text[i].unicode()));
        digits = true;
    }
    if (i < text.size() && text[i] == QLatin1Char('.')) {
        number.append('.');
        for (++i; i < text.size() && isDigit(text[i]); ++i) {
            number.append(char(text[i].unicode()));
            digits = true;
        }
    }
    // Stops "-" and "." here; "5." and ".5" have a digit and go on.
    if (!digits)
        return 0;
    if (i < text.size() && (text[i] == QLatin1Char('e') || text[i] == QLatin1Char('E'))) {
        qsizetype j = i + 1;
        QByteArray exponent("e");
        if (j < text.size() && (text[j] == QLatin1Char('+') || text[j] == QLatin1Char('-')))
            exponent.append(char(text[j++].unicode()));
        // The exponent is added only once it has a digit, so "2e+" reads as 2.
        if (j < text.size() && isDigit(text[j])) {
            for (; j < text.size() && isDigit(text[j]); ++j)
                exponent.append(char(text[j].unicode()));
            number.append(exponent);
        }
    }
    double value = 0;
    const auto [end, error] = std::from_chars(number.constData(), number.constData() + number.size(), value);
    (void)end;
    if (error == std::errc::result_out_of_range) {
        // Too large or too small for a double: the exponent's sign tells which.
        const bool huge = !number.contains("e-");
        const bool negative = number.startsWith('-');
        if (!huge)
            return negative ? -0.0 : 0.0;
        return negative ? -HUGE_VAL : HUGE_VAL;
    }
    return error == std::errc() ? value : 0;
}
