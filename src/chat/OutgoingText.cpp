/*
 * Normalises a text in one pass: the ends are trimmed first, then each character is copied, with
 * line breaks replaced by a line feed.
 */
#include "chat/OutgoingText.h"

bool OutgoingText::isLineBreak(QChar c)
{
    switch (c.unicode()) {
    case 0x000A: // line feed
    case 0x000B: // vertical tab
    case 0x000C: // form feed
    case 0x000D: // carriage return
    case 0x0085: // next line
    case 0x2028: // line separator
    case 0x2029: // paragraph separator
        return true;
    default:
        return false;
    }
}

QString OutgoingText::clean(const QString& text)
{
    const QString trimmed = text.trimmed();
    QString out;
    out.reserve(trimmed.size());
    for (qsizetype i = 0; i < trimmed.size(); ++i) {
        const QChar c = trimmed.at(i);
        if (!isLineBreak(c)) {
            out.append(c);
            continue;
        }
        // Skipping the second half of a pair makes "a\r\nb" into "a\nb"; the reverse order,
        // "a\n\rb", still gives two breaks.
        if (c == QLatin1Char('\r') && i + 1 < trimmed.size() && trimmed.at(i + 1) == QLatin1Char('\n'))
            ++i;
        out.append(QLatin1Char('\n'));
    }
    return out;
}
