#pragma once

#include <QStringView>

// How the platform reads a text as a boolean or number: from its start, ignoring what follows.
class TextValue {
public:
    // Leading white space, an optional sign and leading zeros are skipped; YES when the next
    // character is Y, y, T, t or a digit 1 to 9.
    static bool boolValue(QStringView text);
    // The leading integer after white space and an optional sign, saturating; 0 when none.
    static qint64 integerValue(QStringView text);
    // The leading decimal number (fraction and exponent allowed) after white space; 0 when none.
    static double doubleValue(QStringView text);
};
