#pragma once

#include <QString>

// A typed or resent text as it goes out: trimmed at both ends, with every line break left in it
// deleted (nothing in its place), so the message is one line.
class OutgoingText {
public:
    static QString clean(const QString& text);
    static bool isLineBreak(QChar c);
};
