/*
 * Passes a key and its English to Util::localizedString as QStrings; the counting variant first
 * picks the key's form, then puts the number into the text that comes back.
 */
#include "foundation/Localized.h"

#include "foundation/Util.h"

QString localized(const char* key, const char* english)
{
    return Util::localizedString(QString::fromLatin1(key), QString::fromUtf8(english));
}

QString localized(const char* key, const QString& english)
{
    return Util::localizedString(QString::fromLatin1(key), english);
}

QString localizedCount(const char* key, qint64 count, const char* one, const char* other,
                       qsizetype* numberStart)
{
    const bool singular = count < 2;
    const QString form = QString::fromLatin1(key) + (singular ? QStringLiteral(".one") : QStringLiteral(".other"));
    QString text = Util::localizedString(form, QString::fromUtf8(singular ? one : other));
    // Searched after the lookup, since a translation may place the number elsewhere; only the
    // first "%n" is replaced, so "%n of %n" with 5 gives "5 of %n".
    const qsizetype at = text.indexOf(QLatin1String("%n"));
    if (numberStart != nullptr)
        *numberStart = at;
    if (at >= 0)
        text.replace(at, 2, QString::number(count));
    return text;
}
