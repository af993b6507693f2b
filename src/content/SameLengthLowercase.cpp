/*
 * Lowercases a copy of the text in place, one code point at a time, writing a result back only if
 * it needs as many UTF-16 units as before. Surrogate pairs are handled as one character, and ASCII
 * skips the Unicode lookup.
 */
#include "content/SameLengthLowercase.h"

QString sameLengthLowercase(const QString& text)
{
    QString lower = text;
    char16_t* out = reinterpret_cast<char16_t*>(lower.data());
    const qsizetype n = lower.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t unit = out[i];
        if (unit < 0x80) {
            if (unit >= u'A' && unit <= u'Z')
                out[i] = char16_t(unit + (u'a' - u'A'));
            continue;
        }
        if (QChar::isHighSurrogate(unit) && i + 1 < n && QChar::isLowSurrogate(out[i + 1])) {
            const char32_t lowered = QChar::toLower(QChar::surrogateToUcs4(unit, out[i + 1]));
            if (QChar::requiresSurrogates(lowered)) {
                out[i] = QChar::highSurrogate(lowered);
                out[i + 1] = QChar::lowSurrogate(lowered);
            }
            // Steps over the low half, already handled with its pair.
            ++i;
            continue;
        }
        if (QChar::isSurrogate(unit))
            continue;
        const char32_t lowered = QChar::toLower(char32_t(unit));
        if (!QChar::requiresSurrogates(lowered))
            out[i] = char16_t(lowered);
    }
    return lower;
}
