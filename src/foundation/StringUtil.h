#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

// Text helpers used across the program. A null QString stands for "no text".

// Without white space and line ends at both ends (Unicode white space included).
QString trim(const QString& s);

// Lower case with every U+0020 removed (other white space stays): the normal form of user keys.
QString lowercaseStringNoSpace(const QString& s);

// The bytes decoded as UTF-8; a null text when they are not valid UTF-8.
QString stringWithUTF8Data(const QByteArray& data);

QString stringFromShort(std::int16_t value);
QString stringFromInt(std::int32_t value);
QString stringFromLong(std::int64_t value);

// Without C0 control characters and DEL, except tab, line feed and carriage return. When
// nothing is removed the same (shared) text is returned, so the common case copies nothing.
QString removeControlCharacters(const QString& s);

// Whether s starts with t; an empty t never matches.
bool startWithString(const QString& s, const QString& t);

// Escaped for a single- or double-quoted script literal.
QString stringByEscapingQuotesForJavascript(const QString& s);

// Lower-case hexadecimal, two digits a byte. The whole data is converted; length is accepted for
// callers that pass it but does not limit the output.
QString stringWithDataAsHex(const QByteArray& data, qsizetype length = -1);
