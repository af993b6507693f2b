#pragma once

#include <QString>

// A typed or resent text as it goes out: trimmed at both ends; a line break inside it (of any
// kind, a carriage return and line feed pair as one) goes out as one line feed.
class OutgoingText {
public:
    static QString clean(const QString& text);
    static bool isLineBreak(QChar c);
};
