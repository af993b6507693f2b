/*
 * Converts numbers and bytes to text and cleans, compares or escapes strings. Each function stands
 * alone and leaves its argument unchanged; several return the input itself when there is nothing
 * to do. Decoding keeps a null text apart from an empty one.
 */
#include "foundation/StringUtil.h"

#include <QStringDecoder>

#include <utility>

QString trim(const QString& s)
{
    return s.trimmed();
}

QString lowercaseStringNoSpace(const QString& s)
{
    // Most names come in their normal form already: those are answered as they are.
    for (const QChar c : s) {
        // Anything from 0x80 up also takes the slow path, since it may have a lower-case form:
        // "Bob Lee" gives "boblee", while "bob-7" is returned as it is.
        const char16_t u = c.unicode();
        if (u >= 0x80 || (u >= u'A' && u <= u'Z') || u == u' ')
            return s.toLower().remove(QLatin1Char(' '));
    }
    return s;
}

QString stringWithUTF8Data(const QByteArray& data)
{
    // Stateless makes a character cut off at the end count as an error; a stateful decoder would
    // hold its bytes back and report nothing.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(data);
    if (decoder.hasError())
        return QString();
    // Empty input is valid, so it must not look like the null text that marks a failure.
    if (text.isNull())
        text = QString(QLatin1String(""));
    return text;
}

QString stringFromShort(std::int16_t value)
{
    return QString::number(value);
}

QString stringFromInt(std::int32_t value)
{
    return QString::number(value);
}

QString stringFromLong(std::int64_t value)
{
    return QString::number(static_cast<qlonglong>(value));
}

namespace {
bool isRemovedControl(char16_t unit)
{
    if (unit == u'\t' || unit == u'\n' || unit == u'\r')
        return false;
    return unit < 0x20 || unit == 0x7F;
}
} // namespace

QString removeControlCharacters(const QString& s)
{
    const qsizetype n = s.size();
    qsizetype i = 0;
    while (i < n && !isRemovedControl(s.at(i).unicode()))
        ++i;
    if (i == n)
        return s;
    QString out;
    out.reserve(n - 1);
    out.append(QStringView(s).first(i));
    for (++i; i < n; ++i) {
        const QChar c = s.at(i);
        if (!isRemovedControl(c.unicode()))
            out.append(c);
    }
    return out;
}

bool startWithString(const QString& s, const QString& t)
{
    // startsWith() is true for an empty prefix, hence the separate check.
    return !t.isEmpty() && s.startsWith(t);
}

QString stringByEscapingQuotesForJavascript(const QString& s)
{
    // The backslash goes first so the backslashes added below are not doubled.
    static const std::pair<QString, QString> steps[] = {
        {QStringLiteral("\\"), QStringLiteral("\\\\")}, {QStringLiteral("\""), QStringLiteral("\\\"")},
        {QStringLiteral("'"), QStringLiteral("\\'")},   {QStringLiteral("\n"), QStringLiteral("\\n")},
        {QString(QChar(8)), QStringLiteral("\\b")},     {QString(QChar(12)), QStringLiteral("\\f")},
        {QString(QChar(0)), QStringLiteral("\\0")},     {QStringLiteral("\r"), QStringLiteral("\\r")},
        {QString(QChar(11)), QStringLiteral("\\v")},
    };
    // Each step runs over the result of the one before: a backslash and a quote become two
    // backslashes and a quote, then three backslashes and a quote.
    QString out = s;
    for (const auto& [from, to] : steps)
        out.replace(from, to);
    return out;
}

QString stringWithDataAsHex(const QByteArray& data, qsizetype /*length*/)
{
    return QString::fromLatin1(data.toHex());
}
