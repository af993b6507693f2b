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
    QString out = text.trimmed();
    out.removeIf([](QChar c) { return isLineBreak(c); });
    return out;
}
